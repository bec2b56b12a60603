/*
 * Drives the update check against a test HTTP server, a temporary folder and a fake clock, mostly
 * by running the thread body on the test's own thread. The fixture offers a signed manifest and a
 * program file as routes; the tests vary these or the files beside the program, then compare the
 * final status, the recorded waits, the log lines and what is left in the folder. Expected pauses
 * of minutes or hours are recorded by the fake clock and take no real time.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <future>
#include <thread>

#include "support/http/server.hpp"
#include "test_support.hpp"

using namespace update_test;
using quorvex_update::Release;
using quorvex_update::Status;
using support::http::Framing;
using support::http::Response;

namespace {

// NEWER must be greater than RUNNING, or the offered release would count as not newer. The digits
// of NEWER also stand as plain text in expected log lines and in contents of ".skip", so a change
// here has to be made there too.
constexpr std::uint64_t RUNNING = 1794862063;
constexpr std::uint64_t NEWER = 1794900000;
const std::string CHANNEL = "/rodo-0123456789ab";
const std::string FILE_PATH = "files/KelvoruVakle-2.0.0.exe";
const std::string OLD_PROGRAM_TEXT = "old program\n";

// Members are built in the order they are declared, and `files` needs `dir` to exist. GoogleTest
// makes a new fixture for each test, so folder, keys, server and clock are not carried from one
// test to the next.
class CheckThread : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture logs;
    KeyPair keys;
    support::http::Server server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    quorvex_update::SideFiles files = quorvex_update::side_files(dir.path() / "KelvoruVakle.exe");
    std::string new_program = program_bytes(1'500'000, 7);
    Release release;

    // Size and checksum are taken from `new_program` as it is now. A test that changes the program
    // afterwards must set both again, as the one on the stalled transfer does.
    void SetUp() override {
        write(files.program, OLD_PROGRAM_TEXT);
        release.app = "kelvoruvakle-beta";
        release.release = NEWER;
        release.version = "2.0.0";
        release.build = "b2";
        release.file = FILE_PATH;
        release.size = new_program.size();
        release.sha256 = sha256_hex(new_program);
        release.notes = {"Neues Brett", "Schnellere Würfel"};
        release.date = "2026-12-18";
    }

    std::string base() const { return server.url(CHANNEL); }

    // Signs whatever it is given, so a release with a bad field still carries a good signature and
    // gets as far as the field checks. Calling it again replaces what the route answers.
    void publish(const Release& r) {
        server.route(CHANNEL + "/update.json", Response::text(200, signed_manifest(r, keys), "application/json"));
    }
    void serve_file(Response r) { server.route(CHANNEL + "/" + FILE_PATH, std::move(r)); }
    void serve_file(const std::string& body) {
        Response r = Response::text(200, body, "application/octet-stream");
        serve_file(r);
    }

    // Takes the `clock` member as it is at the call, so a test that puts in a new FakeClock must
    // do so before it asks for the config. The slash at the end of the base is one that
    // checked_base strips.
    quorvex_update::Config config() const {
        quorvex_update::Config c;
        c.app = "kelvoruvakle-beta";
        c.base = base() + "/";
        c.program = files.program;
        c.build_stamp = RUNNING;
        c.key = keys.pk;
        c.clock = clock;
        return c;
    }

    // Runs the thread body here; the fake clock ends it at its stop_at_wait-th wait.
    Status run(quorvex_update::Config c) {
        // The body has ended before the status is read, so this gives the final status only. To
        // see states in between, a test has to poll a real thread or look from the clock's
        // `on_wait` hook.
        auto shared = std::make_shared<quorvex_update::SharedStatus>();
        quorvex_update::run_check(std::move(c), files, shared);
        return quorvex_update::read_status(*shared);
    }
    Status run() { return run(config()); }

    std::size_t file_hits() const { return server.hits(CHANNEL + "/" + FILE_PATH); }
    std::size_t manifest_hits() const { return server.hits(CHANNEL + "/update.json"); }

    // Stands for "the attempt left no trace", but does not look at ".old"; a test that cares about
    // that file checks it itself.
    void expect_untouched() {
        EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
        EXPECT_FALSE(fs::exists(files.download));
        EXPECT_FALSE(fs::exists(files.lock));
        EXPECT_FALSE(fs::exists(files.update));
    }
    // Expects the address of the page with its slash at the end, the form in which config() passes
    // it.
    Status manual() const { return Status::Manual{"2.0.0", base() + "/"}; }
};

}  // namespace

TEST_F(CheckThread, GoodUpdateIsLoadedVerifiedAndSwapped) {
    publish(release);
    // Pieces of 200,000 bytes with 5 ms between them keep the load going long enough for the 1 ms
    // polling below to catch several Downloading states. With gzip the bytes on the wire are not
    // those of the program, while progress and total are expected in bytes of the unpacked file.
    Response body = Response::text(200, new_program, "application/octet-stream");
    body.gzip = true;
    body.framing = Framing::Chunked;
    body.chunk_size = 200'000;
    body.chunk_delay = 5ms;
    serve_file(body);
    // Mode 0750 differs from what a newly created file usually gets, so the comparison of
    // permissions at the end would notice a swap that does not carry them over.
    fs::permissions(files.program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    auto updater = quorvex_update::spawn_check(config());
    EXPECT_EQ(updater.side_files, files);
    std::vector<Status> seen;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The thread holds a second reference to the shared status, so a count of 1 means that it has
    // ended. The deadline keeps a hanging thread from blocking the test run.
    while (updater.shared.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
        Status s = quorvex_update::status(updater);
        if (seen.empty() || seen.back() != s) seen.push_back(s);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(updater.shared.use_count(), 1) << "the thread ends after the swap";
    Status last = quorvex_update::status(updater);
    // The thread may set its last status and end between two polls, so that status is added here
    // if the loop missed it.
    if (seen.back() != last) seen.push_back(last);

    EXPECT_EQ(last, Status(Status::Ready{"2.0.0", release.notes}));
    std::uint64_t previous = 0;
    int downloading = 0;
    for (const auto& s : seen) {
        if (auto d = s.get<Status::Downloading>()) {
            ++downloading;
            // Strictly greater is right even though polling sees a state many times, because equal
            // neighbours were dropped while collecting. With `previous` starting at 0, the first
            // Downloading state must already show some bytes.
            EXPECT_GT(d->done, previous);
            EXPECT_EQ(d->total, new_program.size());
            EXPECT_EQ(d->version, "2.0.0");
            previous = d->done;
        } else {
            EXPECT_TRUE(s.is<Status::NotStarted>() || s.is<Status::Checking>() || s.is<Status::Ready>())
                << "status index " << s.index();
        }
    }
    EXPECT_GE(downloading, 2) << "progress shows chunk by chunk";
    EXPECT_EQ(previous, new_program.size());

    EXPECT_EQ(slurp(files.program), new_program);
    EXPECT_EQ(slurp(files.old), OLD_PROGRAM_TEXT);
    EXPECT_FALSE(fs::exists(files.download));
    EXPECT_FALSE(fs::exists(files.lock));
    // `from` is the build that did the swap and `to` the release it put in place. `tries` is still
    // 0, since check_start counts it up at later starts.
    EXPECT_EQ(quorvex_update::read_state(files.update),
              (quorvex_update::State{RUNNING, NEWER, "2.0.0", release.notes, 0}));
    EXPECT_EQ(fs::status(files.program).permissions(), fs::status(files.old).permissions())
        << "the new program keeps the old one's permissions";

    // The size is logged in whole megabytes, so 1,500,000 bytes read as 1 MB.
    EXPECT_TRUE(logs.has("info update: 2.0.0 (1794900000) is out, loading 1 MB")) << logs.joined();
    EXPECT_TRUE(logs.has("info update: 2.0.0 in place, the next start is it")) << logs.joined();
    auto requests = server.requests();
    // One request for the manifest and one for the file; a third would mean that something was
    // fetched twice.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, CHANNEL + "/update.json");
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("User-Agent"), "quorvex-update");
        EXPECT_NE(r.header("Accept-Encoding").find("gzip"), std::string::npos);
    }
}

// Each case spoils the manifest in another way, and all of them must end alike: one log line, one
// wait of half an hour, status Idle and no request for the program file.
TEST_F(CheckThread, ManifestFailuresWaitHalfAnHourInIdle) {
    KeyPair stranger;
    Release bad_path = release;
    // Signed with the right key further down, so the path check alone can refuse it.
    bad_path.file = "../KelvoruVakle.exe";
    // JSON allows blanks in front, so this text is still well formed and rightly signed; 70,000
    // bytes of padding leave its size as the only reason to refuse it.
    std::string too_big = std::string(70000, ' ') + signed_manifest(release, keys);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string line;  // the log line, or its start when it ends in "("
    } cases[] = {
        {"bad signature",
         [&] { server.route(CHANNEL + "/update.json", Response::text(200, signed_manifest(release, stranger))); },
         "warning update: Die Update-Datei ist nicht richtig signiert"},
        {"invalid field",
         [&] { server.route(CHANNEL + "/update.json", Response::text(200, signed_manifest(bad_path, keys))); },
         "warning update: Die Update-Datei ist ungültig: Dateipfad"},
        {"server error",
         [&] { server.route(CHANNEL + "/update.json", Response::text(500, "oops")); },
         "info update: no answer (Netzwerk: "},
        {"missing manifest", [&] { server.unroute(CHANNEL + "/update.json"); }, "info update: no answer (Netzwerk: "},
        {"redirect loop",
         [&] {
             // The three routes lead back to the manifest's own address, so following them without
             // a limit would not end.
             server.route(CHANNEL + "/update.json", Response::redirect(302, "/loop-a"));
             server.route("/loop-a", Response::redirect(302, "/loop-b"));
             server.route("/loop-b", Response::redirect(302, CHANNEL + "/update.json"));
         },
         "info update: no answer (Netzwerk: "},
        {"redirect to a local file",
         [&] { server.route(CHANNEL + "/update.json", Response::redirect(302, "file:///etc/hostname")); },
         "info update: no answer (Netzwerk: "},
        {"manifest too large", [&] { server.route(CHANNEL + "/update.json", Response::text(200, too_big)); },
         "info update: no answer (Netzwerk: "},
    };
    serve_file(new_program);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Log capture, clock and the server's request list start anew for each case, because the
        // checks below count lines, waits and hits exactly.
        LogCapture fresh;
        clock = std::make_shared<FakeClock>();
        server.clear_log();
        c.arrange();
        EXPECT_EQ(run(), Status(Status::Idle{}));
        // The fake clock ends the run at its first wait here, which is why a loop that would
        // otherwise go on gives a single entry: 1800 s, half an hour.
        EXPECT_EQ(clock->waits(), std::vector<std::chrono::milliseconds>{1800s});
        auto lines = fresh.lines();
        ASSERT_EQ(lines.size(), 1u) << fresh.joined();
        // Compared only up to the expected length, as the network lines go on with a text of their
        // own after the bracket.
        EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line);
        EXPECT_EQ(file_hits(), 0u);
        expect_untouched();
    }
    // The loop was cut after three redirects: four requests in all.
    server.clear_log();
    // /loop-a and /loop-b are still routed from the case above. The requests are manifest,
    // /loop-a, /loop-b and manifest again; the redirect in that fourth answer is one too many and
    // is not followed.
    server.route(CHANNEL + "/update.json", Response::redirect(302, "/loop-a"));
    clock = std::make_shared<FakeClock>();
    (void)run();
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(CheckThread, ThreeRedirectsAreFollowed) {
    server.route("/r1", Response::redirect(301, "/r2"));
    server.route("/r2", Response::redirect(307, "/r3"));
    server.route("/r3", Response::redirect(302, CHANNEL + "/update.json"));
    publish(release);
    serve_file(new_program);
    auto c = config();
    // With the question mark the manifest's name would become part of a query instead of the path,
    // and checked_base refuses such a base before any request.
    c.base = server.url("/r1?");
    EXPECT_EQ(run(c), Status(Status::NotStarted{})) << "a base with a query is refused";
    // Redirect the manifest itself through three hops.
    server.route(CHANNEL + "/update.json", Response::redirect(302, "/r2"));
    // /r3 pointed at the manifest's address, which now redirects itself and would close a loop.
    // With the new target the way is manifest, /r2, /r3, /real.json: three hops, the most that is
    // followed.
    server.route("/r3", Response::redirect(302, "/real.json"));
    server.route("/real.json", Response::text(200, signed_manifest(release, keys)));
    EXPECT_EQ(run(), Status(Status::Ready{"2.0.0", release.notes}));
}

// A file that arrives but does not fit the signed manifest is final: the run goes straight to
// Manual and does not wait for another try, unlike a transfer that breaks off.
TEST_F(CheckThread, BadDownloadsGiveUpForAManualDownload) {
    publish(release);
    Release wrong_hash = release;
    wrong_hash.sha256 = sha256_hex("something else");
    struct Case {
        const char* what;
        Release manifest;
        std::string body;
        std::string error;
    } cases[] = {
        {"wrong checksum", wrong_hash, new_program,
         "Die geladene Datei stimmt nicht mit der signierten Prüfsumme überein"},
        {"one byte short", release, new_program.substr(1), "Die geladene Datei hat nicht die angekündigte Größe"},
        {"one byte long", release, new_program + "x", "Die geladene Datei hat nicht die angekündigte Größe"},
    };
    // The bodies of 1,499,999 and 1,500,001 bytes have a wrong checksum as well, yet the error on
    // the size is expected for them: the announced 1,500,000 are compared first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture fresh;
        clock = std::make_shared<FakeClock>();
        publish(c.manifest);
        serve_file(c.body);
        EXPECT_EQ(run(), manual());
        EXPECT_TRUE(clock->waits().empty());
        EXPECT_TRUE(fresh.has("warning update: " + c.error + " - the site has it")) << fresh.joined();
        expect_untouched();
        // expect_untouched leaves this file out. A ".old" here would mean that a swap had begun
        // with a file that failed its check.
        EXPECT_FALSE(fs::exists(files.old));
    }
}

TEST_F(CheckThread, NetworkFailuresAreRetriedTwiceThenManual) {
    publish(release);
    Response cut = Response::text(200, new_program, "application/octet-stream");
    // The transfer stops after 700,000 of 1,500,000 bytes. This must count as a network failure,
    // which is tried again, and not as a wrong size, which is not.
    cut.truncate_at = 700'000;
    serve_file(cut);
    // Far more waits than the test expects, so the run has to end by its own decision and not
    // because the clock stops it.
    clock->stop_at_wait = 10;
    std::vector<bool> lock_during_wait;
    std::vector<Status> status_during_wait;
    std::shared_ptr<quorvex_update::SharedStatus> shared = std::make_shared<quorvex_update::SharedStatus>();
    // Called from within the check's own wait, on this same thread, so the folder and the status
    // can be looked at between two attempts. That is why `shared` is made here and not by run().
    clock->on_wait = [&](std::chrono::milliseconds) {
        lock_during_wait.push_back(fs::exists(files.lock));
        status_during_wait.push_back(quorvex_update::read_status(*shared));
    };
    quorvex_update::run_check(config(), files, shared);

    EXPECT_EQ(quorvex_update::read_status(*shared), manual());
    // 60 s after the first failure and 120 s after the second; the third gives up without waiting.
    EXPECT_EQ(clock->waits(), (std::vector<std::chrono::milliseconds>{60s, 120s}));
    EXPECT_EQ(lock_during_wait, (std::vector<bool>{true, true})) << "the lock is kept over the retry wait";
    EXPECT_EQ(status_during_wait, (std::vector<Status>{Status::Idle{}, Status::Idle{}}));
    EXPECT_EQ(file_hits(), 3u);
    // Each attempt starts again from the manifest, so a release replaced in the meantime would be
    // noticed.
    EXPECT_EQ(manifest_hits(), 3u);
    auto lines = logs.lines();
    std::vector<std::string> attempts;
    for (const auto& l : lines)
        if (l.find("(attempt ") != std::string::npos) attempts.push_back(l);
    ASSERT_EQ(attempts.size(), 3u) << logs.joined();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attempts[i].rfind("warning update: Netzwerk: ", 0), 0u) << attempts[i];
        EXPECT_NE(attempts[i].find("(attempt " + std::to_string(i + 1) + ")"), std::string::npos);
    }
    // That ending belongs to the failures that are final at once; after three network failures the
    // numbered lines are the whole report.
    EXPECT_EQ(logs.joined().find("the site has it"), std::string::npos);
    expect_untouched();
}

// Shows that a look which finds nothing newer does not set the count of failed loads back to zero.
TEST_F(CheckThread, AttemptsCountOverTheWholeThread) {
    publish(release);
    serve_file(Response::text(503, "later"));
    clock->stop_at_wait = 10;
    // Between the attempts the site is fine but has no newer release for a while.
    int waits = 0;
    // The first wait follows the first failure and takes the newer release away, so the next look
    // ends in the long wait of 14400 s. The second wait brings the release back, and the second
    // failure then waits 120 s, not 60 s again. The third failure ends in Manual.
    clock->on_wait = [&](std::chrono::milliseconds) {
        ++waits;
        if (waits == 1) {
            Release older = release;
            older.release = RUNNING;
            publish(older);
        } else if (waits == 2) {
            publish(release);
        }
    };
    EXPECT_EQ(run(), manual());
    EXPECT_EQ(clock->waits(), (std::vector<std::chrono::milliseconds>{60s, 14400s, 120s}));
    EXPECT_EQ(file_hits(), 3u);
}

TEST_F(CheckThread, ReleasesThatAreNotWanted) {
    serve_file(new_program);
    Release older = release;
    older.release = RUNNING;
    Release other_app = release;
    other_app.app = "anderes-spiel";
    // The number 5 is below RUNNING too. The warning about the app is still expected, so the app
    // must be compared before the number; the other way round the mix-up would pass in silence.
    other_app.release = 5;
    struct Case {
        const char* what;
        Release manifest;
        std::string skip;  // content of ".skip", or empty for none
        std::string line;  // expected single log line, or empty for none
    } cases[] = {
        {"same build", older, "", ""},
        {"other app, also older", other_app, "", "warning update: the note is for anderes-spiel, not this game"},
        {"skipped release", release, " 1794900000 \n", "info update: 2.0.0 did not start here before, waiting for a newer one"},
        {"skipped with plus sign", release, "+1794900000", "info update: 2.0.0 did not start here before, waiting for a newer one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture fresh;
        clock = std::make_shared<FakeClock>();
        // Clears the skip file of the case before. The last case leaves its own behind, which the
        // check after the loop reads.
        quorvex_update::remove_quietly(files.skip);
        if (!c.skip.empty()) write(files.skip, c.skip);
        publish(c.manifest);
        EXPECT_EQ(run(), Status(Status::Idle{}));
        // An answer that holds nothing to load is asked for again after 14400 s, four hours, and
        // not after the half hour that follows a failure.
        EXPECT_EQ(clock->waits(), std::vector<std::chrono::milliseconds>{14400s});
        auto lines = fresh.lines();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << fresh.joined();
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        }
        EXPECT_EQ(file_hits(), 0u);
    }
    // The file still holds the last case's text with the plus sign in front, which read_skip
    // accepts.
    EXPECT_EQ(quorvex_update::read_skip(files.skip), NEWER);
    // A letter after the digits, a minus sign, a number too large for 64 bits and a byte that is
    // not UTF-8 are each refused as a whole; the leading digits alone are not used.
    for (const char* not_a_skip : {"1794900000x", "-1794900000", "17949000001794900000179", "\xff"}) {
        write(files.skip, not_a_skip);
        EXPECT_EQ(quorvex_update::read_skip(files.skip), 0u) << not_a_skip;
    }
    // A ".skip" that does not parse means no skip: the release loads.
    clock = std::make_shared<FakeClock>();
    publish(release);
    EXPECT_EQ(run(), Status(Status::Ready{"2.0.0", release.notes}));
}

TEST_F(CheckThread, RecordedUpdateIsReadyWithoutDownload) {
    publish(release);
    serve_file(new_program);
    // A record whose `to` is the offered release means that the swap has already been done and
    // only a restart is due. It is written without notes, so the notes in the expected status can
    // only come from the manifest.
    ASSERT_TRUE(quorvex_update::write_state(files, {RUNNING, NEWER, "2.0.0", {}, 1}).ok());
    EXPECT_EQ(run(), Status(Status::Ready{"2.0.0", release.notes}));
    EXPECT_EQ(file_hits(), 0u);
    // The program file still has its old text here because the test wrote just the record; a
    // second swap would have replaced it.
    EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
}

TEST_F(CheckThread, LockOfAnotherCopy) {
    publish(release);
    serve_file(new_program);
    write(files.lock, "");
    // Ten minutes is still within the time a lock counts as fresh, and the file is empty, so it
    // holds no token of this copy and must not be removed by it.
    age_file(files.lock, 10min);
    auto shared = std::make_shared<quorvex_update::SharedStatus>();
    quorvex_update::run_check(config(), files, shared);
    // The status stays at Checking, not Idle, while another copy does the loading.
    EXPECT_EQ(quorvex_update::read_status(*shared), Status(Status::Checking{}));
    EXPECT_EQ(clock->waits(), std::vector<std::chrono::milliseconds>{1800s});
    EXPECT_TRUE(logs.has("info update: another copy of the game is loading it"));
    EXPECT_TRUE(fs::exists(files.lock)) << "another copy's lock stays";
    EXPECT_EQ(file_hits(), 0u);

    // A negative age puts the file's time ten minutes ahead. LockGuard::take counts a time in the
    // future as stale, or a clock set back could block updates for as long as the difference
    // lasts.
    for (auto age : {-10min, 25min}) {  // in the future, or stale
        SCOPED_TRACE(age.count());
        clock = std::make_shared<FakeClock>();
        // The round before ended in a swap. Its record would make the next run report Ready
        // without loading, so record and ".old" go and the old program is written back.
        quorvex_update::remove_quietly(files.update);
        quorvex_update::remove_quietly(files.old);
        write(files.program, OLD_PROGRAM_TEXT);
        write(files.lock, "");
        age_file(files.lock, age);
        EXPECT_EQ(run(), Status(Status::Ready{"2.0.0", release.notes}));
        EXPECT_FALSE(fs::exists(files.lock));
        EXPECT_EQ(slurp(files.program), new_program);
    }
}

TEST_F(CheckThread, LongDownloadKeepsItsLockFresh) {
    publish(release);
    Response body = Response::text(200, new_program, "application/octet-stream");
    body.chunk_size = 500'000;
    body.chunk_delay = 5ms;
    // The file is asked for only after the lock has been taken, so the handler finds a lock that
    // it can age.
    server.route(CHANNEL + "/" + FILE_PATH, support::http::Handler([&](const support::http::Request&) {
                     age_file(files.lock, 30min);  // as if the load had run for half an hour
                     return body;
                 }));
    std::vector<bool> fresh;
    // Each look at the fake clock moves it on by 400 s, so the few pieces of this load are spread
    // over enough fake time for a refresh to fall due.
    clock->advance_per_now = 400s;
    // Samples the lock each time the check asks for the time. Freshness is judged by the real
    // clock, because the fake one runs far ahead of the file's time.
    clock->on_now = [&] {
        if (fs::exists(files.lock))
            fresh.push_back(quorvex_update::lock_is_fresh(files.lock, std::chrono::system_clock::now()));
    };
    EXPECT_EQ(run(), Status(Status::Ready{"2.0.0", release.notes}));
    // The order is what counts: a fresh sample has to come after a stale one. Fresh samples from
    // before the handler ran would prove nothing about the refresh.
    auto stale = std::find(fresh.begin(), fresh.end(), false);
    ASSERT_NE(stale, fresh.end()) << "the handler aged the lock";
    EXPECT_NE(std::find(stale, fresh.end(), true), fresh.end()) << "the load refreshed it";
    EXPECT_FALSE(fs::exists(files.lock));
}

TEST_F(CheckThread, LockGuardRefreshAndRelease) {
    quorvex_update::Clock& real = quorvex_update::Clock::system();
    {
        auto guard = quorvex_update::LockGuard::take(files.lock, real);
        ASSERT_TRUE(guard.has_value());
        // The file itself is the lock, so a second take is turned away even within the same
        // process.
        EXPECT_FALSE(quorvex_update::LockGuard::take(files.lock, real).has_value());
        age_file(files.lock, 30min);
        EXPECT_FALSE(quorvex_update::lock_is_fresh(files.lock, real.now()));
        // Works only because the file still holds the token this guard wrote; on a file with other
        // content refresh and release do nothing.
        guard->refresh();
        EXPECT_TRUE(quorvex_update::lock_is_fresh(files.lock, real.now()));
    }
    EXPECT_FALSE(fs::exists(files.lock)) << "released when the guard goes";
}

TEST_F(CheckThread, FolderAndSwapFailures) {
    publish(release);
    serve_file(new_program);

    // ".download" cannot be created.
    fs::create_directories(files.download / "in-the-way");
    // The folder has something in it, so remove_quietly cannot clear it away at the start of the
    // load. The failure shows before the program file is requested.
    EXPECT_EQ(run(), manual());
    EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
    EXPECT_FALSE(fs::exists(files.lock));
    EXPECT_EQ(file_hits(), 0u);
    fs::remove_all(files.download);

    // ".old" cannot be removed before the swap: nothing has moved, and the loaded file goes.
    clock = std::make_shared<FakeClock>();
    // fs::remove fails on a folder that is not empty, which stops swap_in at its first step,
    // before the record or the program is touched.
    fs::create_directories(files.old / "in-the-way");
    EXPECT_EQ(run(), manual());
    EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
    EXPECT_FALSE(fs::exists(files.download));
    EXPECT_FALSE(fs::exists(quorvex_update::own_download_path(files)));
    EXPECT_FALSE(fs::exists(files.update));
    fs::remove_all(files.old);

    // The State record cannot be written: the old program comes back, no ".download".
    clock = std::make_shared<FakeClock>();
    // The temporary file can still be written, but renaming a file onto a folder fails. The record
    // comes before the program's replacement in swap_in, so no ".old" may be left either.
    fs::create_directories(files.update / "in-the-way");
    LogCapture fresh;
    EXPECT_EQ(run(), manual());
    EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
    EXPECT_FALSE(fs::exists(files.download));
    EXPECT_FALSE(fs::exists(files.old));
    EXPECT_FALSE(fs::exists(files.lock));
    EXPECT_EQ(fresh.lines().size(), 2u) << fresh.joined();
    EXPECT_NE(fresh.joined().find(" - the site has it"), std::string::npos);
    fs::remove_all(files.update);

    // A leftover ".old" file is replaced by this swap's.
    clock = std::make_shared<FakeClock>();
    write(files.old, "older still");
    EXPECT_EQ(run(), Status(Status::Ready{"2.0.0", release.notes}));
    EXPECT_EQ(slurp(files.old), OLD_PROGRAM_TEXT);
}

namespace {

// Makes a folder unwritable: by its permissions, or for root (whom permissions do not
// hold back) by the immutable flag where the file system has one.
bool lock_folder(const fs::path& folder, bool on) {
    // Permissions are enough for an ordinary user. The result is not checked here because the
    // caller sees it in the run itself.
    if (::geteuid() != 0) {
        fs::permissions(folder, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        return true;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first so that only the one bit changes and the others stay as they are.
    // The call fails on a file system that has no such flags, and the function then reports false.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

TEST_F(CheckThread, ReadOnlyFolder) {
    publish(release);
    serve_file(new_program);
    ASSERT_TRUE(lock_folder(dir.path(), true)) << "no way to make a folder read-only here";
    Status s = run();
    // Undone before the first check, since a failing ASSERT leaves the test at once and the
    // temporary folder could then not be removed.
    lock_folder(dir.path(), false);
    EXPECT_EQ(s, manual());
    EXPECT_TRUE(clock->waits().empty()) << "no retry";
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u) << logs.joined();
    EXPECT_EQ(lines[0].rfind("warning update: Der Spielordner ist schreibgeschützt (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(") - the site has it"), std::string::npos) << lines[0];
    // The folder is found to be read-only before anything is loaded, so nobody waits for a
    // download that could not be stored.
    EXPECT_EQ(file_hits(), 0u);
    EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
    EXPECT_FALSE(fs::exists(files.lock));
}

// The bytes that arrive are the right ones, but the name ".download" now leads to a file this copy
// did not write. It must then neither swap that file in nor delete it.
TEST_F(CheckThread, DownloadReplacedByAnotherCopyIsNotSwapped) {
    publish(release);
    const std::string theirs = "another copy's download";
    serve_file(new_program);
    server.route(CHANNEL + "/" + FILE_PATH, support::http::Handler([&](const support::http::Request&) {
                     // Another copy that ignored the lock starts its own ".download".
                     fs::remove(files.download);
                     write(files.download, theirs);
                     return Response::text(200, new_program, "application/octet-stream");
                 }));
    EXPECT_EQ(run(), manual());
    EXPECT_EQ(slurp(files.program), OLD_PROGRAM_TEXT);
    EXPECT_EQ(slurp(files.download), theirs) << "the other copy's file is left alone";
}

TEST_F(CheckThread, DownloadReplacedAfterItsCheckIsNotSwapped) {
    publish(release);
    serve_file(new_program);
    // Another copy puts its own ".download" there while this one's swap begins.
    const std::string theirs = "another copy's download";
    // The hook is called before each named step and could fail it by giving an error. This one
    // gives none and uses "write-record" only as a moment inside the swap, when the checked file
    // no longer lies under the name ".download".
    quorvex_update::set_step_hook([&](std::string_view step) -> std::error_code {
        if (step == "write-record" && !fs::exists(files.download)) write(files.download, theirs);
        return {};
    });
    Status s = run();
    // The hook is kept outside the fixture and refers to this test's locals, so it has to go
    // before the test ends.
    quorvex_update::set_step_hook({});
    EXPECT_EQ(s, Status(Status::Ready{"2.0.0", release.notes}));
    EXPECT_TRUE(slurp(files.program) == new_program) << "only the file this copy verified goes in";
    EXPECT_EQ(slurp(files.download), theirs) << "the other copy's file is left alone";
}

TEST_F(CheckThread, AStalledTransferEndsAsANetworkFailure) {
    // A transfer that trickles: 20 writes of 1000 bytes, 3 s apart, a minute in all.
    new_program = program_bytes(20'000, 3);
    release.size = new_program.size();
    release.sha256 = sha256_hex(new_program);
    publish(release);
    Response body = Response::text(200, new_program, "application/octet-stream");
    body.chunk_size = 1000;
    body.chunk_delay = 3s;
    serve_file(body);
    quorvex_update::Config c = config();
    // The pieces come 3 s apart, longer than this limit, so the load is given up after about a
    // second of silence and not after the full minute. It counts as attempt 1, and the run ends in
    // the wait before the second.
    c.stall_limit = 1s;
    Status s = run(c);
    EXPECT_EQ(s, Status(Status::Idle{}));
    EXPECT_FALSE(fs::exists(files.download));
    EXPECT_FALSE(fs::exists(files.lock));
    EXPECT_TRUE(slurp(files.program) == OLD_PROGRAM_TEXT);
    auto lines = logs.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("(attempt 1)"), std::string::npos) << logs.joined();
}

TEST(CheckBase, AcceptedAndRejectedBases) {
    struct Case {
        const char* base;
        const char* checked;  // nullptr: rejected
    } cases[] = {
        {"https://example.org/rodo-0123456789ab/", "https://example.org/rodo-0123456789ab"},
        {"https://example.org/a///", "https://example.org/a"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
        {"http://localhost", nullptr},
        {"http://localhost/x", nullptr},
        {"http://127.0.0.1/", nullptr},
        {"http://example.org/", nullptr},
        {"ftp://example.org/", nullptr},
        {"file:///tmp/x", nullptr},
        {"https://example.org/?x", nullptr},
        {"https://example.org/#x", nullptr},
        {"https://user@example.org/", nullptr},
        {"https:////", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto r = quorvex_update::checked_base(c.base);
        if (c.checked == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.base;
        } else {
            // value_or turns a base that was wrongly refused into a readable mismatch, where
            // reading the empty optional would not be allowed.
            EXPECT_EQ(r.value_or("<rejected>"), c.checked) << c.base;
        }
    }
}

TEST_F(CheckThread, RejectedBaseOrNoBuildStampStartsNothing) {
    publish(release);
    auto c = config();
    // Plain http to a host that is not local: the check ends with one warning before it sends a
    // request.
    c.base = "http://example.org/rodo-0123456789ab/";
    EXPECT_EQ(run(c), Status(Status::NotStarted{}));
    EXPECT_EQ(logs.lines(),
              std::vector<std::string>{"warning update: Die Update-Datei ist ungültig: Adresse der Seite"});

    auto off = config();
    // A build stamp of 0 switches the check off without a warning. The Updater still has a shared
    // status, so status() works on it as usual.
    off.build_stamp = 0;
    auto updater = quorvex_update::spawn_check(off);
    EXPECT_EQ(updater.shared.use_count(), 1) << "no thread holds the status";
    EXPECT_EQ(quorvex_update::status(updater), Status(Status::NotStarted{}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CheckThread, ThreadLogsThroughItsStartsLoggerWithoutTheRegistry) {
    // The detached thread may outlive spdlog's registry at exit: it keeps the logger it started
    // with, and dropping the registry's entry stands in for the registry going.
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    clock->stop_at_wait = 10;
    // The start delay is the thread's first wait. Blocking it here makes sure that the registry
    // entry is dropped before the thread logs its warning; without the gate either could come
    // first. The lambda holds its own copy of the future.
    clock->on_wait = [opened](std::chrono::milliseconds) { opened.wait(); };
    auto c = config();
    c.delay = 2s;
    c.base = "http://example.org/rodo-0123456789ab/";
    auto updater = quorvex_update::spawn_check(c);
    spdlog::drop("quorvex_update");
    gate.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (updater.shared.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(updater.shared.use_count(), 1) << "the thread ends after the refusal";
    // The line still arrives although the registry no longer knows the logger, so it went through
    // the one the thread had kept.
    EXPECT_EQ(logs.lines(),
              std::vector<std::string>{"warning update: Die Update-Datei ist ungültig: Adresse der Seite"});
    EXPECT_EQ(spdlog::get("quorvex_update"), nullptr) << "the thread made no logger of its own";
}
