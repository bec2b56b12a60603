// Pictures the maker publishes on its web site: fetched once per run on a thread of their own,
// kept in the cache folder and handed to the frame thread, which puts them into the picture store.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "common/http.hpp"
#include "platform/result.hpp"
#include "snapshot/snapshots.hpp"

namespace vakle::snapshot {

// One picture from the thread: its index name and the picture, decoded on the thread.
struct WebPicture {
    std::string name;
    engine::render::Image image;
};

// An unbounded channel of pictures: one sending and one receiving end.
class WebChannel {
public:
    struct Shared;

    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> shared);
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) noexcept = default;
        ~Sender();
        // False when the receiving end is gone.
        bool send(WebPicture picture);

    private:
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> shared);
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        ~Receiver();
        // The next picture without waiting; none when the channel is empty or closed.
        std::optional<WebPicture> try_receive();
        // The sending end is gone and nothing is left.
        bool closed() const;

    private:
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make();
};

// Resource: the web-pictures thread's ends on the frame side.
struct WebPictures {
    struct LockedReceiver {
        explicit LockedReceiver(WebChannel::Receiver r) : receiver(std::move(r)) {}
        std::mutex mutex;  // held for the length of one drain
        WebChannel::Receiver receiver;
    };
    bool started = false;
    std::unique_ptr<LockedReceiver> receiver;  // present once the thread was started
    // Set once no more web pictures come (by the thread as it ends, or at once when switched off).
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    // The thread runs detached; this stops it when the resource goes (at exit nobody waits for it).
    std::optional<http::WorkerStop> worker;

    bool is_finished() const { return finished->load(std::memory_order_acquire); }
};

// The pictures address of the maker's web site: the site followed by "pictures/".
std::string web_pictures_base();

// The thread's HTTP client: one connection set-up reused, 30 s for each whole request, every
// request given up once `*stop` is set.
class WebClient {
public:
    explicit WebClient(const std::atomic<bool>* stop = nullptr);
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;
    void* handle() const { return curl_; }

private:
    void* curl_ = nullptr;
};

inline constexpr std::size_t MAX_WEB_BODY = 16'777'216;

// One GET: the whole body (a gzip body decoded), or the error's text; an error status, a failed
// connection, the time limit and a body above MAX_WEB_BODY bytes fail.
platform::Result<std::vector<std::uint8_t>, std::string> get_bytes(WebClient& client, const std::string& url);

// The index: an object of texts read into a map by name (a repeated name keeps its last value);
// any other value makes it unreadable.
platform::Result<std::map<std::string, std::string>, std::string> read_web_index(std::string_view text);

// The longest version an index entry may give: it is part of the cached file's name.
inline constexpr std::size_t MAX_WEB_VERSION = 64;

// An index entry is used when its name holds only ASCII letters, digits and "-", its version only
// ASCII letters and digits and no more than MAX_WEB_VERSION of them, and neither is empty.
bool usable_web_entry(std::string_view name, std::string_view version);

// The thread's body: the index from `base` + "index.json", then each usable entry whose name the
// store shows (stored_name: the built-in boards' pictures, the minigame places) in name order,
// from the cache folder or downloaded, decoded here (a download that does not decode is not cached;
// a cached file that does not decode is removed and fetched anew) and sent on the channel; sets `finished` as it ends, before the sender is dropped. Once the tie is stopped it
// gives up its request, fetches nothing more and logs nothing.
void fetch_web_pictures(std::string base, WebChannel::Sender sender, std::shared_ptr<std::atomic<bool>> finished,
                        http::WorkerTie tie = {});

// The start step (once: off under VAKLE_SNAP_HELPER or VAKLE_NO_WEB_PICTURES, else the thread over
// `base`) and the drain of the channel into the store.
void start_web_pictures_at(WebPictures& web, Snapshots& snapshots, Images* images, const std::string& base);

// Every frame, with the site's pictures address.
void start_web_pictures(engine::ResMut<WebPictures> web, engine::ResMut<Snapshots> snapshots,
                        engine::Res<engine::render::RenderContext> render);

}  // namespace vakle::snapshot
