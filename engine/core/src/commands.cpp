#include <fmt/format.h>

#include "engine/observer.hpp"
#include "engine/panic.hpp"
#include "engine/system.hpp"

namespace engine {

Error EntityCommands::absent(Entity e, std::string_view what) {
    return Error(fmt::format("could not apply {} to entity {}: it does not exist", what, to_string(e)));
}

EntityCommands& EntityCommands::despawn() {
    Entity e = e_;
    queue_->push("despawn", [e](World& w) -> platform::Result<void, Error> {
        if (!w.despawn(e)) return platform::err(Error(fmt::format("could not despawn entity {}: it does not exist", to_string(e))));
        return {};
    });
    return *this;
}

EntityCommands& EntityCommands::set_parent(Entity parent) {
    Entity e = e_;
    queue_->push("set parent", [e, parent](World& w) -> platform::Result<void, Error> {
        if (!w.set_parent(e, parent))
            return platform::err(Error(fmt::format("could not make {} the parent of {}", to_string(parent), to_string(e))));
        return {};
    });
    return *this;
}

EntityCommands& EntityCommands::remove_parent() {
    Entity e = e_;
    queue_->push("remove parent", [e](World& w) -> platform::Result<void, Error> {
        (void)w.remove_parent(e);
        return {};
    });
    return *this;
}

EntityCommands& EntityCommands::add_child(Entity child) {
    Entity e = e_;
    queue_->push("add child", [e, child](World& w) -> platform::Result<void, Error> {
        if (!w.set_parent(child, e))
            return platform::err(Error(fmt::format("could not make {} the parent of {}", to_string(e), to_string(child))));
        return {};
    });
    return *this;
}

namespace detail {
void run_observer_guarded(World& world, SystemMeta& meta, const std::function<platform::Result<void, Error>()>& body) {
    platform::Result<void, Error> out;
    try {
        out = body();
    } catch (...) {
        PanicInfo info = panic_info_from_current(fmt::format("observer `{}`", meta.name));
        run_panic_hook(info);
        out = platform::err(Error(fmt::format("panicked at {}: {}", info.location, info.message)));
        (void)meta.commands.take();
    }
    if (!out) world.report(out.error(), ErrorContext{ErrorKind::Observer, meta.name});
    world.apply_commands(meta.commands);
}
}  // namespace detail

}  // namespace engine
