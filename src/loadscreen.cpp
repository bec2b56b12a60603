#include "loadscreen.hpp"
