/*
 * Turns the game's own lobby and match values into service messages, and turns what the service
 * and other players send into text fit to show. The sending methods all end in Online::send, so
 * the check for a client sits in one place. Names, service notices and listing hosts pass through
 * shown_text with a length limit before they are shown. The sign-in helpers pick the account to
 * use and set the state a browser sign-in starts from. listing_mode ties both ends of the lobby
 * list together: set_public writes it into a listing, and the session keeps only lobbies whose
 * mode equals it.
 */
#include "net/online.hpp"

#include <spdlog/spdlog.h>

#include "common/build_id.hpp"
#include "common/env.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "quorvex_casc/config.hpp"
#include "common/settings.hpp"
#include "net/game_message.hpp"
#include "net/text.hpp"

namespace vakle::net {

namespace qo = quorvex_online;

void Online::send(qo::ToServer message) const {
    if (client) client->send(std::move(message));
}

void Online::send_msg(const Msg& message, std::optional<std::uint64_t> to) const {
    send(game_message(message, to));
}

void Online::send_chat(std::string text) const { send(qo::to_server::Chat{std::move(text)}); }

void Online::send_member_state(const MemberState& state) const { send(qo::to_server::SetMember{state.to_json()}); }

void Online::send_settings(const Settings& settings) const { send(qo::to_server::SetGroup{settings.to_json()}); }

void Online::set_public(bool listed, std::uint32_t rounds, const std::optional<std::string>& single) const {
    if (!listed) {
        send(qo::to_server::SetPublic{std::nullopt});
        return;
    }
    // Before the service has named this player the host is empty; listing_line shows "net-someone"
    // for such a listing.
    const std::string host = me ? short_name(me->name) : std::string();
    qo::Listing listing;
    listing.title = host;
    listing.mode = listing_mode();
    listing.bracket = 4;
    listing.bots = 0;
    // listing_line reads "host" and "single" back under these keys. A null single is not a string
    // there, so the line names no minigame.
    listing.info = Json{{"host", host}, {"rounds", rounds}, {"single", single ? Json(*single) : Json(nullptr)}};
    send(qo::to_server::SetPublic{std::move(listing)});
}

void Online::set_muted(std::uint64_t player, bool mute) {
    // Erasing first keeps one entry per player, so muting twice is still undone by one unmute.
    // Unmuting does not bring back the chat lines dropped below.
    std::erase(muted, player);
    if (!mute) return;
    muted.push_back(player);
    std::erase_if(chat, [&](const ChatLine& line) { return line.from == player; });
}

std::string online_url() {
    if (auto value = env_text("VAKLE_ONLINE")) return *value;
    return std::string(DEFAULT_ONLINE_URL);
}

std::optional<qo::Auth> auth_choice(const qo::login::Services& services) {
    if (auto name = env_text("VAKLE_DEV_NAME")) return qo::Auth::dev(*name);
    if (auto account = qo::login::load_account(services)) return qo::Auth::battle_net(account->access_token);
    return std::nullopt;
}

std::filesystem::path online_game_path() {
    return quorvex_casc::config::app_dir(settings::APP_NAME) / "cache" / "vakle" / "online-game.txt";
}

std::string listing_mode() { return std::string(GAME_ID) + "@" + build_id(); }

// Without a '#', find gives npos and substr keeps the whole name. "Mira#21" gives "Mira"; "#21"
// leaves nothing, which player_name replaces with the nameless text.
std::string short_name(std::string_view name) { return shown_text(name.substr(0, name.find('#')), NAME_CHARS); }

std::string player_name(std::string_view name, std::uint64_t id) {
    std::string shown = short_name(name);
    if (!blank(shown)) return shown;
    return i18n::tr("net-nameless", platform::fluent::Args{{"id", std::to_string(id)}});
}

std::string service_text(std::string_view code, std::string_view text,
                         const std::vector<std::pair<std::string, std::string>>& args) {
    std::vector<std::pair<std::string, std::string>> shown;
    shown.reserve(args.size());
    for (const auto& [name, value] : args) shown.emplace_back(name, shown_text(value, ACCOUNT_CHARS));
    return i18n::server_text(code, shown_text(text, NOTICE_CHARS), shown);
}

std::string login_error_text(std::string_view error) {
    // These tests match fixed German fragments of the error, case-sensitively. If its wording
    // changes at the source, the error falls through to the general text, which quotes it.
    if (error.find("zu lange") != std::string_view::npos) return i18n::tr("net-login-slow");
    if (error.find("anderen Netz") != std::string_view::npos) return i18n::tr("net-login-elsewhere");
    return i18n::tr("net-login-failed", platform::fluent::Args{{"why", std::string(error)}});
}

void raise_notice(Online& online, std::string text, float seconds) {
    // There is one notice at a time: a new one replaces the old, even if that had seconds left.
    online.notice = Notice{std::move(text), seconds};
}

void start_login(Online& online, const OnlineServices& services) {
    const bool english = i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English);
    auto pending = qo::login::start_login(services.login_base, std::string(GAME_ID),
                                          std::string(english ? "en" : "de"), services.login);
    // A failed start leaves the state and any earlier pending login as they were.
    if (!pending) {
        raise_notice(online, i18n::tr("net-login-failed", platform::fluent::Args{{"why", pending.error()}}), 6.0f);
        return;
    }
    online.login = std::move(pending).value();
    online.login_poll = 1.5f;
    online.state = state::LoggingIn{};
}

void report_insult(const Online& online, std::uint64_t player) {
    online.send(qo::to_server::ReportPlayer{player, "Beleidigung oder Hass"});
}

std::string listing_line(const qo::Listing& listing) {
    std::string host = listing.title;
    std::optional<std::string_view> single;
    if (listing.info.is_object()) {
        auto h = listing.info.find("host");
        if (h != listing.info.end() && h->is_string()) host = h->get<std::string>();
        auto s = listing.info.find("single");
        // This view points into listing.info, so it must not outlive the listing.
        if (s != listing.info.end() && s->is_string()) single = s->get_ref<const std::string&>();
    }
    host = shown_text(host, NAME_CHARS);
    if (blank(host)) host = i18n::tr("net-someone");
    // An id that minigame_kind does not know gets the general line, so no "mg-" text is looked up
    // for it.
    if (single && minigame_kind(*single)) {
        const std::string game = i18n::tr("mg-" + std::string(*single));
        return i18n::tr("net-listing-minigame", platform::fluent::Args{{"name", host}, {"game", game}});
    }
    return i18n::tr("net-listing-vakle", platform::fluent::Args{{"name", host}});
}

}  // namespace vakle::net
