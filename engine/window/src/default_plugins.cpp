/*
 * Collects the plugins of an ordinary windowed app into one group, all with their default
 * settings, for the app to add in one go.
 */
#include "engine/default_plugins.hpp"

#include "engine/input.hpp"
#include "engine/plugins.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"

namespace engine {

PluginGroup DefaultPlugins() {
    return PluginGroup()
        .add(LogPlugin{})
        .add(TaskPoolPlugin{})
        .add(TimePlugin{})
        .add(TransformPlugin{})
        .add(VisibilityPlugin{})
        .add(InputPlugin{})
        .add(WindowPlugin{});
}

}  // namespace engine
