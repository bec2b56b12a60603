// After a crash: the card on the title panel that asks whether the report may be sent, the upload
// on a thread of its own, and the developer switches of this path.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/app.hpp"
#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "common/http.hpp"
#include "menu/widgets.hpp"

namespace vakle::crashreport {

// One yes/no from the upload thread to the frame thread.
struct OutcomeSlot {
    std::mutex lock;
    std::optional<bool> value;
    bool sender_gone = false;
};

class OutcomeSender {
public:
    explicit OutcomeSender(std::shared_ptr<OutcomeSlot> slot) : slot_(std::move(slot)) {}
    OutcomeSender(OutcomeSender&&) noexcept = default;
    OutcomeSender& operator=(OutcomeSender&&) noexcept = default;
    OutcomeSender(const OutcomeSender&) = delete;
    OutcomeSender& operator=(const OutcomeSender&) = delete;
    ~OutcomeSender();
    // The first value counts; later ones and ones nobody listens to are dropped.
    void send(bool value);

private:
    std::shared_ptr<OutcomeSlot> slot_;
};

class OutcomeReceiver {
public:
    explicit OutcomeReceiver(std::shared_ptr<OutcomeSlot> slot) : slot_(std::move(slot)) {}
    // The value when it has arrived; none before (or when the sender went without one).
    std::optional<bool> try_receive() const;
    // The sending end is gone (its thread has ended).
    bool sender_gone() const;

private:
    std::shared_ptr<OutcomeSlot> slot_;
};

std::pair<OutcomeSender, OutcomeReceiver> outcome_channel();

enum class CrashPhase : std::uint8_t { Ask = 0, Sending = 1, Sent = 2, Failed = 3 };

struct CrashReport {
    std::optional<OutcomeReceiver> outcome;
    // Stops the upload's thread when the report goes: nobody waits for it.
    std::optional<http::WorkerStop> upload;
    std::optional<std::string> text;
    std::uint32_t shown_language = 0;
    float sent_timer = 0.0f;
    std::optional<bool> answer;
    std::optional<CrashPhase> phase;
    std::optional<CrashPhase> shown_phase;
};

struct CrashCard {
    friend bool operator==(const CrashCard&, const CrashCard&) = default;
};
struct CrashButton {
    bool send = false;
    friend bool operator==(const CrashButton&, const CrashButton&) = default;
};

inline constexpr float SENT_SECONDS = 5.0f;
inline constexpr std::chrono::milliseconds SEND_LIMIT{20000};
inline constexpr float DEV_PANIC_SECONDS = 8.0f;
inline constexpr const char* DEV_CRASH_TEXT = "VAKLE_DEV_CRASH: ein ausgedachter Absturz zum Ansehen.";

// The upload's compact JSON body, members in key order.
std::string report_body(const std::string& text);
// VAKLE_FEEDBACK_API when set, else the site's "api/feedback".
std::string feedback_address();

// The upload thread's body: posts the report and sends exactly one result.
void send_report(std::string text, OutcomeSender sender, std::chrono::milliseconds limit = SEND_LIMIT,
                 http::WorkerTie tie = {});

// Start-up: reads the report (or the developer's made-up one) and asks about it.
void ask_after_crash(engine::ResMut<CrashReport> report);

using TitlePanels = engine::Query<engine::Entity, engine::With<menu::TitlePanel>>;
using CrashCards = engine::Query<engine::Entity, engine::With<CrashCard>>;

// Every frame: the answer, the upload's result, the Sent timer and the card's (re)build.
void crash_dialog(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<CrashReport> report,
                  TitlePanels panels, CrashCards cards);

using CrashButtons = engine::Query<const CrashButton, engine::Opt<const engine::ui::Hovered>,
                                   engine::ui::BackgroundColor, engine::ui::BorderColor>;
void style_crash_buttons(CrashButtons buttons);

void on_crash_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const CrashButton> buttons,
                           engine::ResMut<CrashReport> report);

// VAKLE_DEV_PANIC: a test panic after 8 s of real time.
void dev_panic(engine::Res<engine::RealTime> clock, engine::Local<std::optional<bool>> wanted);

struct CrashReportPlugin : engine::PluginBase<CrashReportPlugin> {
    void build(engine::App& app) override;
};

}  // namespace vakle::crashreport
