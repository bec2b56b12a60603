/*
 * Shows a box near the bottom of the window when a settings save has failed, and takes it down
 * after a fixed time. The root field of UnsavedNotice decides the step: while it is empty,
 * unsaved_notice asks for a failure reason, words it and spawns the box; while it is set, the
 * system only waits for the deadline.
 */
#include "screens/save_notice.hpp"

#include <utility>

#include "common/i18n.hpp"
#include "common/settings.hpp"
#include "engine/ui/ui.hpp"
#include "hud/text.hpp"
#include "screens/screen_look.hpp"

namespace vakle::settings {

namespace {

constexpr float NOTICE_WIDTH = 560.0f;
// Above every page, the install screen's included.
constexpr int NOTICE_Z = 250;

engine::Entity spawn_notice(engine::Commands& commands, const std::string& why) {
    using namespace engine::ui;
    Node root = screens::centred_box(Val::auto_(), NOTICE_WIDTH, 14.0f, 2.0f, FlexDirection::Column);
    root.bottom = Val::px(28);
    root.row_gap = Val::px(4);
    // Box and texts ignore picking, so the page underneath can still be clicked.
    auto notice = commands.spawn(root, UnsavedNoticeRoot{}, BackgroundColor{Color::srgba(0.055f, 0.094f, 0.22f, 0.96f)},
                                 BorderColor::all(screens::gold()), BorderRadius::all(10), GlobalZIndex{NOTICE_Z},
                                 Pickable::ignore());
    notice.with_children([&](engine::ChildSpawner& inside) {
        hud::spawn_text(inside, i18n::tr("settings-unsaved-title"), 15.0f, screens::coral(), hud::FontRole::Heavy)
            .insert(Pickable::ignore());
        hud::spawn_text(inside,
                        i18n::tr("settings-unsaved",
                                 platform::fluent::Args{{"why", why},
                                                        {"folder", settings_path().parent_path().string()}}),
                        18.0f, screens::ivory(), hud::FontRole::Body)
            .insert(Pickable::ignore());
    });
    return notice.id();
}

}  // namespace

std::string unsaved_reason_text(const std::error_code& why) {
    if (why == std::errc::permission_denied || why == std::errc::operation_not_permitted ||
        why == std::errc::read_only_file_system)
        return i18n::tr("settings-unsaved-locked");
    if (why == std::errc::no_space_on_device) return i18n::tr("settings-unsaved-full");
    return why.message();
}

void unsaved_notice(engine::Res<engine::RealTime> clock, engine::ResMut<UnsavedNotice> notice,
                    engine::Commands commands) {
    // Real time, so the notice also expires while the game clock is paused.
    const double now = clock->elapsed_secs();
    if (!notice.get().root) {
        const auto why = take_unsaved_reason();
        if (!why) return;
        notice->root = spawn_notice(commands, unsaved_reason_text(*why));
        // A notice shown at 100 s goes on the first frame at or after 108 s.
        notice->until = now + UNSAVED_NOTICE_SECONDS;
        return;
    }
    if (now < notice.get().until) return;
    const engine::Entity root = *notice.get().root;
    // If the entity is already gone, only the despawn is skipped; root is still cleared, since a
    // stale one would block later notices.
    if (commands.world().contains(root)) commands.entity(root).despawn();
    notice->root.reset();
}

}  // namespace vakle::settings
