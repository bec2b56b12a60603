/*
 * Asks on the title panel whether the report of a crashed run may be sent, and uploads it on a
 * yes. ask_after_crash fills the CrashReport resource at start-up; from then on crash_dialog moves
 * its phase each frame by the player's answer, the upload's result and a timer, and redraws the
 * card when needed. The click handler just stores an answer, and the upload thread hands back its
 * result through a slot behind a mutex, so the phase changes in the systems alone. The report file
 * stays in place until it was sent or declined.
 */
#include "crashreport/dialog.hpp"

#include <cctype>
#include <exception>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "common/build_id.hpp"
#include "crashreport/report.hpp"
#include "engine/panic.hpp"
#include "common/env.hpp"
#include "common/http.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "screens/screen_look.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::crashreport {

namespace {

using engine::ui::Color;

Color dark_blue(float alpha = 1.0f) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }
Color button_edge(bool send) { return send ? screens::gold() : screens::grey_blue(); }

struct CardTexts {
    const char* title;
    const char* words;
    bool buttons;
    const char* send;
};

CardTexts card_texts(CrashPhase phase) {
    switch (phase) {
        case CrashPhase::Ask: return {"crash-title", "crash-words", true, "crash-send"};
        case CrashPhase::Sending: return {"crash-sending", "crash-sending-words", false, nullptr};
        case CrashPhase::Sent: return {"crash-sent", "crash-sent-words", false, nullptr};
        case CrashPhase::Failed: break;
    }
    // Failed leaves the switch to land here, so the function also returns something for a value
    // outside the enum.
    return {"crash-failed", "crash-failed-words", true, "crash-send-again"};
}

void spawn_button(engine::ChildSpawner& row, const char* key, bool send) {
    using namespace engine::ui;
    Node button;
    button.padding = UiRect::axes(Val::px(16), Val::px(7));
    button.border = UiRect::all(Val::px(2));
    row.spawn(button, BorderRadius::all(10), BackgroundColor{dark_blue()}, BorderColor::all(button_edge(send)),
              CrashButton{send}, Hovered{false}, Interaction::None)
        .observe(on_crash_button_click)
        .with_children([&](engine::ChildSpawner& label) {
            // The label ignores picking, so a click on the words lands on the button, the entity
            // that carries CrashButton.
            hud::spawn_text(label, i18n::tr(key), 17.0f, screens::ivory(), hud::FontRole::Title)
                .insert(Pickable::ignore());
        });
}

void spawn_card(engine::Commands& commands, engine::Entity panel, CrashPhase phase) {
    using namespace engine::ui;
    const CardTexts texts = card_texts(phase);
    commands.entity(panel).with_children([&](engine::ChildSpawner& on_panel) {
        Node card;
        card.position_type = PositionType::Absolute;
        card.right = Val::px(32);
        card.top = Val::px(28);
        card.width = Val::px(460);
        card.padding = UiRect::axes(Val::px(22), Val::px(16));
        card.border = UiRect::all(Val::px(3));
        card.flex_direction = FlexDirection::Column;
        card.row_gap = Val::px(10);
        on_panel
            .spawn(card, BorderRadius::all(16), BackgroundColor{dark_blue(0.92f)}, BorderColor::all(screens::gold()),
                   CrashCard{})
            .with_children([&](engine::ChildSpawner& inside) {
                hud::spawn_text(inside, i18n::tr(texts.title), 24.0f, screens::gold(), hud::FontRole::Title);
                hud::spawn_text(inside, i18n::tr(texts.words), 16.0f, screens::ivory(), hud::FontRole::Body);
                // Sending and Sent offer no choice and have a null `send` key, so the row must not
                // be built for them.
                if (!texts.buttons) return;
                Node row;
                row.flex_direction = FlexDirection::Row;
                row.column_gap = Val::px(12);
                row.margin.top = Val::px(4);
                inside.spawn(row).with_children([&](engine::ChildSpawner& buttons) {
                    spawn_button(buttons, texts.send, true);
                    spawn_button(buttons, "crash-dont-send", false);
                });
            });
    });
}

// A file that does not open, breaks off with a read error or is not UTF-8 gives none, which
// ask_after_crash treats as no report.
std::optional<std::string> read_report() {
    std::ifstream in(report_path(), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !is_utf8(text)) return std::nullopt;
    return text;
}

// True for an empty text as well. The cast is needed because isspace is undefined for negative
// values, which the bytes of non-ASCII characters are where char is signed.
bool blank(std::string_view text) {
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// Copies the text into a detached thread; the receiving end and the thread's stop go into the
// report.
bool start_upload(CrashReport& report) {
    auto [sender, receiver] = outcome_channel();
    // The lambda is not mutable, so its captures are const inside it; behind a shared_ptr the
    // move-only sender can still be moved out into send_report.
    auto shared_sender = std::make_shared<OutcomeSender>(std::move(sender));
    const http::WorkerTie tie;
    try {
        engine::spawn_thread("", [text = *report.text, shared_sender, tie] {
            send_report(text, std::move(*shared_sender), SEND_LIMIT, tie);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread could be started. The caller turns false into the Failed phase, where the
        // player can try again.
        spdlog::warn("crash report: not sent ({})", e.what());
        return false;
    }
    // Set after the thread has started, so a failed start leaves no receiver waiting for a result
    // that cannot come.
    report.outcome.emplace(std::move(receiver));
    report.upload.emplace(tie);
    return true;
}

}  // namespace

OutcomeSender::~OutcomeSender() {
    // A moved-from sender has a null slot, so the empty shells left by moves do not mark the slot
    // as abandoned; the one that still holds it does.
    if (!slot_) return;
    std::lock_guard guard(slot_->lock);
    slot_->sender_gone = true;
}

void OutcomeSender::send(bool value) {
    if (!slot_) return;
    std::lock_guard guard(slot_->lock);
    if (!slot_->value) slot_->value = value;
}

// Neither waits for a value nor takes it out: a second call gives the same value again, so
// crash_dialog drops the receiver once it has read one.
std::optional<bool> OutcomeReceiver::try_receive() const {
    std::lock_guard guard(slot_->lock);
    return slot_->value;
}

bool OutcomeReceiver::sender_gone() const {
    std::lock_guard guard(slot_->lock);
    return slot_->sender_gone;
}

// Both ends own the slot together, so either may go first: a thread that outlives the report still
// writes into valid memory.
std::pair<OutcomeSender, OutcomeReceiver> outcome_channel() {
    auto slot = std::make_shared<OutcomeSlot>();
    return {OutcomeSender(slot), OutcomeReceiver(slot)};
}

std::string report_body(const std::string& text) {
    nlohmann::json body = {{"build", build_id()}, {"edition", std::string(build::EDITION)},
                           {"game", "vakle"},     {"kind", "crash"},
                           {"text", text},        {"version", std::string(build::VERSION)},
                           {"website", ""}};
    // Indent -1 keeps the body on one line, and the replace handler swaps invalid UTF-8 for a
    // replacement character where the default would throw.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string feedback_address() {
    if (auto own = env_text("VAKLE_FEEDBACK_API")) return *own;
    return std::string(build::SITE) + "api/feedback";
}

// Every path through the request ends at the single send below. Exceptions are caught here because
// one that leaves a thread's function ends the program, and because the dialog stays in Sending
// until a value arrives.
void send_report(std::string text, OutcomeSender sender, std::chrono::milliseconds limit, http::WorkerTie tie) {
    bool sent = false;
    const auto not_sent = [&](const std::string& why) { tie.log([&] { spdlog::warn("crash report: not sent ({})", why); }); };
    try {
        auto status = http::post_json(feedback_address(), report_body(text), limit, tie.stop_flag());
        if (!status) not_sent(status.error());
        else if (*status >= 200 && *status <= 299) sent = true;
        else not_sent("status " + std::to_string(*status));  // a redirect is not followed
    } catch (const std::exception& e) {
        not_sent(e.what());
    } catch (...) {
        not_sent("an unknown failure");
    }
    sender.send(sent);
}

void ask_after_crash(engine::ResMut<CrashReport> report) {
    if (env_set("VAKLE_SNAP_HELPER")) return;
    std::optional<std::string> text = read_report();
    if (!text) {
        // A real report comes first; the made-up text is used when none could be read.
        if (!env_set("VAKLE_DEV_CRASH")) return;
        text = DEV_CRASH_TEXT;
    }
    // The phase stays empty here, so crash_dialog draws nothing.
    if (blank(*text)) return;
    spdlog::info("crash report: the last run crashed, asking whether to send it ({} chars)", text->size());
    report->text = std::move(*text);
    report->phase = CrashPhase::Ask;
}

// The order is answer, upload result, timer, card, so a phase changed by any of the first three is
// drawn in the same frame.
void crash_dialog(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<CrashReport> report,
                  TitlePanels panels, CrashCards cards) {
    CrashReport& r = *report;
    // Answers yes in place of a click. Limited to Ask, so a failed upload is not started anew
    // every frame.
    if (r.phase == CrashPhase::Ask && env_set("VAKLE_DEV_CRASH_SEND")) r.answer = true;

    // The exchange takes the answer out, so one click acts once. A yes that does not fit the
    // phase, such as during Sending, is dropped.
    if (const std::optional<bool> answer = std::exchange(r.answer, std::nullopt)) {
        if (*answer) {
            if ((r.phase == CrashPhase::Ask || r.phase == CrashPhase::Failed) && r.text) {
                r.outcome.reset();
                r.phase = start_upload(r) ? CrashPhase::Sending : CrashPhase::Failed;
            } else if (r.phase == CrashPhase::Sent) {
                r.phase.reset();
            }
        } else {
            // Declining moves the file away, so the next start does not ask again. In Sent that
            // already happened when the upload succeeded.
            if (r.phase != CrashPhase::Sent) set_report_aside();
            r.phase.reset();
        }
    }

    if (r.outcome) {
        if (const std::optional<bool> result = r.outcome->try_receive()) {
            r.outcome.reset();
            if (*result) {
                spdlog::info("crash report: sent");
                // Done after a confirmed success and not before: a failed upload keeps both `text`
                // and the file, for another try now or a new question at the next start.
                set_report_aside();
                r.phase = CrashPhase::Sent;
                r.sent_timer = SENT_SECONDS;
            } else {
                r.phase = CrashPhase::Failed;
            }
        }
    }

    if (r.phase == CrashPhase::Sent) {
        r.sent_timer -= time.get().delta_secs();
        if (r.sent_timer <= 0.0f) r.phase.reset();
    }

    const std::uint32_t language = i18n::language_generation.load();
    // The card is rebuilt when the phase differs from the drawn one, when a phase is active but no
    // card exists (for instance when it went together with its panel), or when the language
    // changed, since the texts are translated at spawn.
    const bool build = r.phase != r.shown_phase || (cards.is_empty() && r.phase) || r.shown_language != language;
    if (!build) return;

    cards.each([&](engine::Entity e) { commands.entity(e).despawn(); });
    r.shown_phase = r.phase;
    r.shown_language = language;
    // With no phase left, despawning the old card was all there was to do.
    if (!r.phase) return;
    std::optional<engine::Entity> panel;
    panels.each([&](engine::Entity e) {
        if (!panel) panel = e;
    });
    if (!panel) {
        // There is no title panel to hold the card yet. Clearing shown_phase makes it differ from
        // the phase again, so each following frame tries until a panel exists.
        r.shown_phase.reset();
        return;
    }
    spawn_card(commands, *panel, *r.phase);
}

void style_crash_buttons(CrashButtons buttons) {
    for (auto [button, hovered, fill, border] : buttons) {
        // Hovered is optional in the query, so a button without it is painted as not hovered.
        const bool lit = hovered && hovered->value;
        screens::paint(fill, border, lit ? dark_blue(0.92f) : dark_blue(),
                       lit ? screens::ivory() : button_edge(button.send));
    }
}

void on_crash_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const CrashButton> buttons,
                           engine::ResMut<CrashReport> report) {
    const auto got = buttons.get(click->current);
    if (!got) return;
    // Acting on the answer is left to crash_dialog; a second click before it runs overwrites the
    // first.
    report->answer = std::get<0>(*got).send;
}

void dev_panic(engine::Res<engine::RealTime> clock, engine::Local<std::optional<bool>> wanted) {
    // The environment is read on the first call and kept in the Local; an empty optional means it
    // was not read yet.
    if (!*wanted) *wanted = env_set("VAKLE_DEV_PANIC");
    if (**wanted && static_cast<float>(clock.get().elapsed_secs()) > DEV_PANIC_SECONDS)
        engine::panic("VAKLE_DEV_PANIC: ein Testabsturz");
}

void CrashReportPlugin::build(engine::App& app) {
    app.init_resource<CrashReport>();
    app.add_systems(engine::STARTUP, engine::sys<&ask_after_crash>());
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&crash_dialog>(), engine::sys<&style_crash_buttons>(),
                                                  engine::sys<&dev_panic>()));
}

}  // namespace vakle::crashreport
