#include "pause.hpp"
