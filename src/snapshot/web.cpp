/*
 * Downloads published pictures on a background thread and hands them to the frame thread through a
 * mutex-guarded queue. The thread reads an index, then takes each accepted entry from the cache
 * folder or the network, decodes it and sends it. The frame side starts the thread on its first
 * call and empties the queue into the picture store on every call. Either end of the channel marks
 * itself gone when destroyed, which lets the thread stop early and the receiver tell an empty
 * channel from a closed one.
 */
#include "snapshot/web.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/http.hpp"
#include "platform/json.hpp"
#include "snapshot/cache.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::snapshot {

// ---- channel ----

struct WebChannel::Shared {
    // Guards all the fields below; each end takes it for every access.
    std::mutex mutex;
    std::deque<WebPicture> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
};

WebChannel::Sender::Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

WebChannel::Sender::~Sender() {
    // An end that was moved from holds no shared state and must not mark the channel as closed;
    // the end it was moved into does that later.
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->sender_alive = false;
}

bool WebChannel::Sender::send(WebPicture picture) {
    std::lock_guard lock(shared_->mutex);
    // The picture is dropped here, and the false return lets fetch_entry end the loop over the
    // index.
    if (!shared_->receiver_alive) return false;
    shared_->queue.push_back(std::move(picture));
    return true;
}

WebChannel::Receiver::Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

WebChannel::Receiver::~Receiver() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->receiver_alive = false;
    // Frees the waiting images at once; the sender may keep the shared state alive for a while
    // yet, and no one is left to take them.
    shared_->queue.clear();
}

std::optional<WebPicture> WebChannel::Receiver::try_receive() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->queue.empty()) return std::nullopt;
    WebPicture picture = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return picture;
}

bool WebChannel::Receiver::closed() const {
    std::lock_guard lock(shared_->mutex);
    // Pictures sent before the sender went away still count: the channel is closed once they have
    // been taken out too.
    return !shared_->sender_alive && shared_->queue.empty();
}

std::pair<WebChannel::Sender, WebChannel::Receiver> WebChannel::make() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
}

std::string web_pictures_base() { return std::string(build::SITE) + "pictures/"; }

// ---- requests ----

namespace {

constexpr long REQUEST_SECONDS = 30;

struct Body {
    std::vector<std::uint8_t> bytes;
    bool too_long = false;
};

// curl calls this repeatedly with pieces of the body, already decompressed, so the limit applies
// to the decoded size.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    // Checked before the piece is added, so the buffer stays within the limit: with 16,777,000
    // bytes held, a piece of 216 still fits and one of 217 ends the transfer.
    if (body->bytes.size() + n > MAX_WEB_BODY) {
        body->too_long = true;
        return 0;  // curl stops with a write error
    }
    body->bytes.insert(body->bytes.end(), reinterpret_cast<const std::uint8_t*>(data),
                       reinterpret_cast<const std::uint8_t*>(data) + n);
    return n;
}

}  // namespace

// When either set-up step fails the handle stays null, which get_bytes reports as an error on each
// request.
WebClient::WebClient(const std::atomic<bool>* stop) {
    if (!http::curl_ready()) return;
    CURL* curl = curl_easy_init();
    if (!curl) return;
    http::watch_stop(curl, stop);
    // Keeps curl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "kelvoru-vakle");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, REQUEST_SECONDS);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Turns a status of 400 or above into a failed request; otherwise the error page's body would
    // come back as a success.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_ = curl;
}

WebClient::~WebClient() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

platform::Result<std::vector<std::uint8_t>, std::string> get_bytes(WebClient& client, const std::string& url) {
    CURL* curl = static_cast<CURL*>(client.handle());
    if (!curl) return platform::err(std::string("the HTTP client could not be set up"));
    char error[CURL_ERROR_SIZE] = {0};
    Body body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    // The handle outlives this call but the buffer and the body do not, so both pointers are taken
    // back before returning.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    if (rc == CURLE_OK) return std::move(body.bytes);
    // Asked before curl's own text, which would speak of a write error and not of the length.
    if (body.too_long) return platform::err("the body is longer than " + std::to_string(MAX_WEB_BODY) + " bytes");
    // curl may leave the buffer empty; the general text for the code stands in then.
    std::string message = error[0] != '\0' ? error : curl_easy_strerror(rc);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return platform::err(std::move(message));
}

// ---- the index ----

platform::Result<std::map<std::string, std::string>, std::string> read_web_index(std::string_view text) {
    platform::json::Options options;
    options.reader = platform::json::Reader::Exact;  // keeps a repeated name: its last value counts
    auto parsed = platform::json::parse(text, options);
    if (!parsed) return platform::err(std::move(parsed).error());
    if (parsed->kind != platform::json::Value::Kind::Object)
        return platform::err(std::string("the index is not a JSON object"));
    std::map<std::string, std::string> entries;
    for (const auto& member : parsed->members) {
        // One value of another kind rejects the whole index, not just its own entry.
        if (member.value.kind != platform::json::Value::Kind::String)
            return platform::err("the version of \"" + member.key + "\" is not a string");
        entries.insert_or_assign(member.key, member.value.s);
    }
    return entries;
}

// Name and version become part of a file name and of a URL. The accepted characters leave out "/",
// "." and "&", so an entry can neither lead to another folder nor add to the query: "north-2" with
// "4b" passes, "a/b" does not. The ranges are compared directly, so the locale has no say.
bool usable_web_entry(std::string_view name, std::string_view version) {
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return !name.empty() && !version.empty() && version.size() <= MAX_WEB_VERSION &&
           std::all_of(name.begin(), name.end(), [&](char c) { return alnum(c) || c == '-'; }) &&
           std::all_of(version.begin(), version.end(), alnum);
}

// ---- the thread ----

namespace {

bool write_whole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the result is read, because buffered bytes may fail to reach the disk only at
    // this point, and a destructor would not report it.
    out.close();
    return static_cast<bool>(out);
}

// Deletes the older cached versions of a name down to `keep`: stops when the newest is `keep`,
// when there is none, or when a deletion fails.
void clean_up_versions(std::string_view name, const std::filesystem::path& keep) {
    // Each round either deletes one file or returns, so the loop ends.
    for (;;) {
        const auto newest = newest_web_picture(name);
        if (!newest || *newest == keep) return;
        std::error_code ec;
        if (!std::filesystem::remove(*newest, ec) || ec) return;
    }
}

// One entry; false when the receiving end is gone or the tie stopped.
bool fetch_entry(WebClient& client, const std::string& base, const std::string& name, const std::string& version,
                 WebChannel::Sender& sender, const http::WorkerTie& tie) {
    if (tie.stopped()) return false;
    const std::filesystem::path folder = cache_dir();
    // The version is in the name, so a new version misses the cache: "north" at "4b" is
    // web-north-4b.jpg, and at "5" it is fetched again.
    const std::filesystem::path cached = folder / ("web-" + name + "-" + version + ".jpg");
    if (auto bytes = read_file(cached)) {
        if (auto image = decode_picture(*bytes)) return sender.send({name, std::move(*image)});
        // A cached file that is not a picture is fetched anew.
        std::error_code ec;
        std::filesystem::remove(cached, ec);
    }

    auto fetched = get_bytes(client, base + name + ".jpg?v=" + version);
    if (!fetched) {
        tie.log([&] { spdlog::warn("pictures: {} not fetched: {}", name, fetched.error()); });
        // A failed download costs this one entry; the loop goes on to the next unless the tie has
        // stopped.
        return !tie.stopped();
    }
    std::vector<std::uint8_t> bytes = std::move(fetched).value();
    // An answer that is not a picture (an error page sent as a success) is neither cached nor
    // allowed to clean up the older versions, and the store keeps what it has.
    auto image = decode_picture(bytes);
    if (!image) return true;
    // Written under another extension and renamed once complete, so an interrupted write leaves no
    // partial file under the .jpg name. Name and version hold no dots, so just the ".jpg" is
    // replaced.
    std::filesystem::path part = cached;
    part.replace_extension(".part");
    if (write_whole(part, bytes)) {
        std::error_code ec;
        std::filesystem::rename(part, cached, ec);
    }
    clean_up_versions(name, cached);
    // Sent even if the file could not be cached; the picture then serves this run.
    return sender.send({name, std::move(*image)});
}

}  // namespace

void fetch_web_pictures(std::string base, WebChannel::Sender sender, std::shared_ptr<std::atomic<bool>> finished,
                        http::WorkerTie tie) {
    {
        WebClient client(tie.stop_flag());
        // A lambda, so that its early returns still lead to the store to `finished` below.
        const auto run = [&] {
            auto index_bytes = get_bytes(client, base + "index.json");
            platform::Result<std::map<std::string, std::string>, std::string> index =
                index_bytes ? read_web_index(std::string_view(reinterpret_cast<const char*>(index_bytes->data()),
                                                              index_bytes->size()))
                            : platform::err(std::move(index_bytes).error());
            if (!index) {
                tie.log([&] { spdlog::info("pictures: website not reached ({}), the places are rendered here", index.error()); });
                return;
            }
            std::error_code ec;
            std::filesystem::create_directories(cache_dir(), ec);
            // Only the names the store shows: any other is skipped as a bad one is.
            for (const auto& [name, version] : *index) {
                if (!usable_web_entry(name, version) || !stored_name(name)) continue;
                if (!fetch_entry(client, base, name, version, sender, tie)) return;
            }
        };
        run();
    }
    // Pairs with the acquire load in is_finished: whoever reads true and then drains the channel
    // gets every picture that was sent.
    finished->store(true, std::memory_order_release);
    // The sender is dropped as the thread's body returns, after `finished`.
}

// ---- the frame side ----

void start_web_pictures_at(WebPictures& web, Snapshots& snapshots, Images* images, const std::string& base) {
    if (!web.started) {
        // Set in either case, so neither the switches nor the thread start are looked at again.
        web.started = true;
        if (env_set("VAKLE_SNAP_HELPER") || env_set("VAKLE_NO_WEB_PICTURES")) {
            web.finished->store(true, std::memory_order_release);
        } else {
            auto [sender, receiver] = WebChannel::make();
            web.receiver = std::make_unique<WebPictures::LockedReceiver>(std::move(receiver));
            const http::WorkerTie tie;
            // The thread gets its own copies of the base, the flag's shared pointer and the tie,
            // since it is detached and may outlive the resource.
            std::thread(fetch_web_pictures, base, std::move(sender), web.finished, tie).detach();
            web.worker.emplace(tie);
        }
    }
    if (!web.receiver) return;
    std::lock_guard lock(web.receiver->mutex);
    while (auto picture = web.receiver->receiver.try_receive()) {
        if (!images) continue;
        // Replaces a picture already stored under this name.
        snapshots.pictures.insert_or_assign(picture->name, add_picture(*images, std::move(picture->image)));
    }
}

void start_web_pictures(engine::ResMut<WebPictures> web, engine::ResMut<Snapshots> snapshots,
                        engine::Res<engine::render::RenderContext> render) {
    start_web_pictures_at(*web, *snapshots, images_of(*render), web_pictures_base());
}

}  // namespace vakle::snapshot
