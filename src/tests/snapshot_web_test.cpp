// The web pictures against a loopback server: the index and its rules, the cache, the requests'
// failures and limits, the clean-up of older versions, and the frame side's start and drain.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell_env.hpp"
#include "snapshot/web.hpp"
#include "snapshot_fixture.hpp"
#include "support/http/server.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::snapshot {
namespace {

using namespace testing;
using support::http::Response;
using world::fixtures::CaughtLog;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// fetch() runs the download on the test's own thread with a channel of its own, while the last
// three tests go through start_web_pictures_at and WebPictures. GoogleTest builds a new fixture
// for each test, so routes and the request log do not carry over.
class WebPicturesTest : public PictureFolder {
protected:
    void SetUp() override {
        PictureFolder::SetUp();
        // Either variable keeps start_web_pictures_at from starting its thread, even when set to
        // an empty string, so one inherited from the shell would break the tests that expect a
        // worker.
        env_.unset("VAKLE_SNAP_HELPER").unset("VAKLE_NO_WEB_PICTURES");
    }
    std::string base() const { return server_.url("/pics/"); }
    void serve_index(const std::string& json) { server_.route("/pics/index.json", Response::text(200, json, "application/json")); }
    // The route is the bare path. The version arrives as the query (?v=7), which the request log
    // keeps apart, so one route answers for whatever version the index names.
    void serve_picture(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        server_.route("/pics/" + name + ".jpg", Response::text(200, text_of(bytes), "image/jpeg"));
    }
    // Runs the thread's body here and collects what it sends.
    std::vector<WebPicture> fetch() {
        auto [sender, receiver] = WebChannel::make();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // Runs to its end before anything is received, so an empty try_receive below means the
        // pictures are used up, not that more are on the way. The sender is moved in because one
        // kept here would hold the channel open and fail the closed() check.
        fetch_web_pictures(base(), std::move(sender), finished);
        EXPECT_TRUE(finished->load());
        std::vector<WebPicture> got;
        while (auto p = receiver.try_receive()) got.push_back(std::move(*p));
        EXPECT_TRUE(receiver.closed());
        return got;
    }
    // Keeps the order of arrival, so comparing with a list checks the order of sending as well.
    static std::vector<std::string> names(const std::vector<WebPicture>& pictures) {
        std::vector<std::string> out;
        for (const auto& p : pictures) out.push_back(p.name);
        return out;
    }

    vakle::testing::EnvScope env_;
    support::http::Server server_;
};

TEST_F(WebPicturesTest, EntriesInNameOrderAndTheBrokenOnesSkippedSilently) {
    const auto red = jpeg_bytes(8, 8, 255, 0, 0);
    // Three entries are dropped: the names "a b" and "", and board, whose version holds a dash. A
    // version need not be a number, as gnoll's x shows, and of the two bombe entries the later one
    // counts, giving version 7.
    serve_index(R"({"walze": "1", "a b": "1", "board": "1-2", "": "3", "bombe": "2", "gnoll": "x", "bombe": "7"})");
    serve_picture("walze", red);
    serve_picture("bombe", red);
    serve_picture("gnoll", red);
    CaughtLog log;
    const auto got = fetch();
    EXPECT_EQ(names(got), (std::vector<std::string>{"bombe", "gnoll", "walze"}));
    for (const auto& p : got) {
        EXPECT_EQ(p.image.width, 8u) << p.name;
        // Byte 0 of the first level is the first pixel's red. JPEG is lossy, so the value is
        // compared with a tolerance of 6 instead of exactly.
        EXPECT_NEAR(std::to_integer<int>(p.image.levels.at(0).at(0)), 255, 6) << p.name;
    }
    EXPECT_EQ(log.count("pictures: "), 0u);
    EXPECT_EQ(server_.hits("/pics/board.jpg") + server_.hits("/pics/a b.jpg") + server_.hits("/pics/.jpg"), 0u);
    std::vector<std::string> queries;
    for (const auto& r : server_.requests())
        if (r.path != "/pics/index.json") queries.push_back(r.path + "?" + r.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"/pics/bombe.jpg?v=7", "/pics/gnoll.jpg?v=x", "/pics/walze.jpg?v=1"}));
    EXPECT_EQ(file_bytes(cached("web-bombe-7.jpg")), red);
    EXPECT_TRUE(std::filesystem::exists(cached("web-walze-1.jpg")));
    EXPECT_FALSE(std::filesystem::exists(cached("web-bombe-7.part")));
}

// An index of thousands of names no screen shows, and of versions too long for a file name: only
// the store's names are fetched and kept, the rest skipped silently.
TEST_F(WebPicturesTest, OnlyTheNamesTheStoreShowsAreFetched) {
    const auto picture = jpeg_bytes(8, 8, 0, 0, 255);
    std::string index = "{";
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "extra-" + std::to_string(i);
        index += "\"" + name + "\": \"1\", ";
        serve_picture(name, picture);
    }
    // The two sides of the limit: schaf gets MAX_WEB_VERSION + 1 characters and is dropped, kanone
    // gets exactly MAX_WEB_VERSION and is kept.
    const std::string long_version(MAX_WEB_VERSION + 1, 'v');
    const std::string longest(MAX_WEB_VERSION, 'v');
    index += "\"" + std::string(300, 'n') + "\": \"1\", \"schaf\": \"" + long_version + "\", \"kanone\": \"" + longest +
             "\", \"board\": \"2\", \"kloppe\": \"4\"}";
    serve_index(index);
    // schaf is served too, so its absence comes from the version rule and not from a failed
    // request.
    for (const char* name : {"schaf", "kanone", "board", "kloppe"}) serve_picture(name, picture);
    CaughtLog log;
    EXPECT_EQ(names(fetch()), (std::vector<std::string>{"board", "kanone", "kloppe"}));
    EXPECT_EQ(log.count("pictures: "), 0u);
    std::vector<std::string> asked;
    for (const auto& r : server_.requests())
        if (r.path != "/pics/index.json") asked.push_back(r.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"/pics/board.jpg", "/pics/kanone.jpg", "/pics/kloppe.jpg"}));
    EXPECT_TRUE(std::filesystem::exists(cached("web-kanone-" + longest + ".jpg")));
}

TEST_F(WebPicturesTest, ACachedVersionIsSentWithoutARequest) {
    const auto blue = jpeg_bytes(8, 8, 0, 0, 255);
    // No route serves board.jpg here, so the picture can come from nowhere but this file, written
    // under the version the index names.
    write_bytes(cached("web-board-3.jpg"), blue);
    serve_index(R"({"board": "3"})");
    const auto got = fetch();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].image.width, 8u);
    EXPECT_NEAR(std::to_integer<int>(got[0].image.levels.at(0).at(2)), 255, 6);
    EXPECT_EQ(server_.hits("/pics/board.jpg"), 0u);
}

TEST_F(WebPicturesTest, AFailedPictureIsOneWarningAndTheNextIsFetched) {
    // boden has no route and gets a 404. It sorts before bombe, so the failure comes first and the
    // fetch has to carry on past it.
    serve_index(R"({"boden": "1", "bombe": "1"})");
    serve_picture("bombe", jpeg_bytes(8, 8, 1, 2, 3));
    CaughtLog log;
    EXPECT_EQ(names(fetch()), (std::vector<std::string>{"bombe"}));
    const auto lines = log.with("pictures: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("pictures: boden not fetched: ")) << lines[0];
    EXPECT_NE(lines[0].find("404"), std::string::npos) << lines[0];
}

TEST_F(WebPicturesTest, AnUnreadableIndexIsOneInfoLineAndNothingElse) {
    struct Case {
        const char* what;
        std::optional<std::string> index;  // none: the site is not reached
    };
    // In the first case kloppe is a well-formed entry and its file lies in the cache, yet nothing
    // is sent: one version that is not a string rejects the whole index.
    const Case cases[] = {
        {"a number as a version", R"({"board": 3, "kloppe": "1"})"},
        {"not an object", R"(["board"])"},
        {"not JSON", "<html>"},
        {"not reached", std::nullopt},
    };
    for (const Case& c : cases) {
        server_.clear_log();
        if (c.index) serve_index(*c.index);
        else server_.unroute("/pics/index.json");
        write_bytes(cached("web-kloppe-1.jpg"), jpeg_bytes(8, 8, 1, 1, 1));
        CaughtLog log;
        EXPECT_TRUE(fetch().empty()) << c.what;
        const auto lines = log.with("pictures: ");
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_TRUE(lines[0].starts_with("pictures: website not reached (")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("), the places are rendered here")) << lines[0];
        // The one request is the index itself: it is not tried again, and no picture is asked for.
        EXPECT_EQ(server_.requests().size(), 1u) << c.what;
    }
    // No server at all.
    const std::string gone = base();
    server_.stop();
    auto [sender, receiver] = WebChannel::make();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    CaughtLog log;
    fetch_web_pictures(gone, std::move(sender), finished);
    EXPECT_TRUE(finished->load());
    EXPECT_FALSE(receiver.try_receive().has_value());
    EXPECT_EQ(log.count("pictures: website not reached ("), 1u);
}

TEST_F(WebPicturesTest, GetBytesFailsOnStatusAndLengthAndDecodesGzip) {
    // The limit itself is allowed: a body of MAX_WEB_BODY bytes comes through and one byte more
    // fails, with the limit 16777216 (16 * 1024 * 1024) named in the error.
    const std::string limit(MAX_WEB_BODY, 'x');
    server_.route("/plain", Response::text(200, "hello"));
    Response zipped = Response::text(200, "packed body");
    zipped.gzip = true;
    server_.route("/zipped", zipped);
    server_.route("/limit", Response::text(200, limit));
    server_.route("/over", Response::text(200, limit + "x"));
    server_.route("/broken", Response::text(500, "oops"));
    struct Case {
        const char* path;
        std::optional<std::size_t> size;  // none: fails
        const char* error_part;
    };
    const Case cases[] = {
        {"/plain", 5, ""},
        {"/zipped", 11, ""},
        {"/limit", MAX_WEB_BODY, ""},
        {"/over", std::nullopt, "16777216"},
        {"/broken", std::nullopt, "500"},
        {"/missing", std::nullopt, "404"},
    };
    // One client makes the whole row of requests, and the /zipped request after the loop must
    // still succeed after three failures.
    WebClient client;
    for (const Case& c : cases) {
        const auto got = get_bytes(client, server_.url(c.path));
        ASSERT_EQ(got.ok(), c.size.has_value()) << c.path;
        if (got.ok()) {
            EXPECT_EQ(got->size(), *c.size) << c.path;
        } else {
            EXPECT_NE(got.error().find(c.error_part), std::string::npos) << c.path << ": " << got.error();
        }
    }
    EXPECT_EQ(text_of(*get_bytes(client, server_.url("/zipped"))), "packed body");
}

// The clean-up deletes the cached versions that would still count as newest (written later than
// the new file); older ones stay on disk. An error page sent as a success is no picture: it is not
// cached and cleans up nothing.
TEST_F(WebPicturesTest, ANewVersionCleansUpNewerLookingOnesButAnErrorPageChangesNothing) {
    const auto older = jpeg_bytes(8, 8, 9, 9, 9);
    write_bytes(cached("web-board-1.jpg"), older);
    // The write times lie on both sides of now: version 1 before it, version 2 after it. A version
    // 3 written now is therefore older than version 2 by the clock.
    written_at(cached("web-board-1.jpg"), -100);
    write_bytes(cached("web-board-2.jpg"), older);
    written_at(cached("web-board-2.jpg"), 100);
    serve_index(R"({"board": "3"})");
    server_.route("/pics/board.jpg", Response::text(200, "<html>maintenance</html>", "text/html"));
    EXPECT_TRUE(fetch().empty());
    EXPECT_FALSE(std::filesystem::exists(cached("web-board-3.jpg")));
    EXPECT_EQ(newest_web_picture("board"), cached("web-board-2.jpg"));

    const auto picture = jpeg_bytes(8, 8, 200, 9, 9);
    serve_picture("board", picture);
    EXPECT_EQ(names(fetch()), (std::vector<std::string>{"board"}));
    EXPECT_EQ(file_bytes(cached("web-board-3.jpg")), picture);
    // Had version 2 stayed, its later time would still make it the newest and hide version 3.
    // Version 1 is older anyway, so it can stay.
    EXPECT_FALSE(std::filesystem::exists(cached("web-board-2.jpg")));
    EXPECT_TRUE(std::filesystem::exists(cached("web-board-1.jpg")));
    EXPECT_EQ(newest_web_picture("board"), cached("web-board-3.jpg"));
}

TEST_F(WebPicturesTest, OffSwitchesFinishAtOnceWithoutAThread) {
    for (const char* name : {"VAKLE_NO_WEB_PICTURES", "VAKLE_SNAP_HELPER"}) {
        vakle::testing::EnvScope env;
        env.set(name, "");
        WebPictures web;
        Snapshots snapshots;
        Images images;
        start_web_pictures_at(web, snapshots, &images, base());
        EXPECT_TRUE(web.started) << name;
        EXPECT_TRUE(web.is_finished()) << name;
        EXPECT_FALSE(web.receiver) << name;
        EXPECT_FALSE(web.worker) << name;
        // started is already true, so a second call does not start a worker late.
        start_web_pictures_at(web, snapshots, &images, base());
        EXPECT_FALSE(web.worker) << name;
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WebPicturesTest, TheThreadStopsWhenTheFrameSideGoesAndLogsNothingMore) {
    server_.route("/pics/index.json", [] {
        Response r;
        r.hang = true;
        return r;
    }());
    vakle::testing::CaptureLog log;
    auto web = std::make_unique<WebPictures>();
    Snapshots snapshots;
    Images images;
    start_web_pictures_at(*web, snapshots, &images, base());
    // A second owner of the flag, since web is destroyed below and the thread's end is still to be
    // observed.
    const auto finished = web->finished;
    // Waits up to 3 s (300 times 10 ms) for the request. Ending before it arrived would test a
    // thread that never got as far as waiting on the site.
    for (int i = 0; i < 300 && server_.hits("/pics/index.json") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_.hits("/pics/index.json"), 1u);
    // The game ends while the site keeps the request waiting: nobody waits for the thread.
    const auto before = std::chrono::steady_clock::now();
    web.reset();
    // A destructor that joined the thread would be held up by the request still open on the
    // server.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    // The server never answers, so the thread has to notice by itself that the frame side is gone.
    // It gets up to 3 s.
    for (int i = 0; i < 300 && !finished->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(finished->load()) << "the thread still waits on the site";
    // Being abandoned is no failed fetch: not even the line about the website not reached may
    // appear.
    EXPECT_EQ(log.text().find("pictures:"), std::string::npos) << log.text();
}

TEST_F(WebPicturesTest, TheFrameSideStoresDecodedPicturesAndACachedFileThatIsNoneIsFetchedAnew) {
    serve_index(R"({"riese": "1", "sprint": "1"})");
    // Neither file decodes as a picture, though both carry the version the index names. riese has
    // no route, so its new fetch fails, while sprint's succeeds.
    write_bytes(cached("web-riese-1.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 1, 2});
    write_bytes(cached("web-sprint-1.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 1, 2});
    serve_picture("sprint", jpeg_bytes(16, 8, 0, 255, 0));
    WebPictures web;
    Snapshots snapshots;
    Images images;
    start_web_pictures_at(web, snapshots, &images, base());
    ASSERT_TRUE(web.worker);
    for (int i = 0; i < 500 && !web.is_finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(web.is_finished());
    // The first call started the worker; this one moves what has arrived through the channel into
    // the stores. The wait above makes sure that everything has been sent by then.
    start_web_pictures_at(web, snapshots, &images, base());
    ASSERT_EQ(snapshots.pictures.size(), 1u);
    const auto* good = images.get(snapshots.pictures.at("sprint"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->width, 16u);
    // The useless file is removed even though no replacement could be fetched.
    EXPECT_FALSE(std::filesystem::exists(cached("web-riese-1.jpg")));
    EXPECT_EQ(server_.hits("/pics/riese.jpg"), 1u);
    EXPECT_EQ(server_.hits("/pics/sprint.jpg"), 1u);
    EXPECT_EQ(file_bytes(cached("web-sprint-1.jpg")).size(), jpeg_bytes(16, 8, 0, 255, 0).size());
    EXPECT_TRUE(web.receiver->receiver.closed());
    EXPECT_EQ(server_.hits("/pics/index.json"), 1u);
}

}  // namespace
}  // namespace vakle::snapshot
