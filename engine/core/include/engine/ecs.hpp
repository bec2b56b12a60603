// Everything of the entity-component-system core in one include.
#pragma once

#include "engine/app.hpp"
#include "engine/command_queue.hpp"
#include "engine/entity.hpp"
#include "engine/error.hpp"
#include "engine/message.hpp"
#include "engine/name.hpp"
#include "engine/observer.hpp"
#include "engine/panic.hpp"
#include "engine/query.hpp"
#include "engine/schedule.hpp"
#include "engine/system.hpp"
#include "engine/world.hpp"
