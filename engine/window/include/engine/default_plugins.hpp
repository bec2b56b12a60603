// The engine's default services for a windowed program: logging, task pools, time, transforms,
// visibility, input and the primary window with the windowed runner. Replace a member with a
// configured one through PluginGroup::set, e.g.
//   app.add_plugins(engine::DefaultPlugins().set(engine::WindowPlugin{...}).set(engine::LogPlugin{...}));
#pragma once

#include "engine/app.hpp"

namespace engine {

PluginGroup DefaultPlugins();

}  // namespace engine
