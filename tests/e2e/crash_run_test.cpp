// A crash and its report: one start panics on purpose and leaves the report; the next start in the
// same folder sends it to the feedback address and sets it aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "run.hpp"
#include "support/http/server.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(CrashRun, PanicLeavesAReportTheNextStartSends) {
    RunFolder folder("crash");
    const fs::path logs = folder.path() / "logs";
    const fs::path home = folder.path().parent_path();
    const fs::path missing = folder.path() / "missing-board.toml";

    // A board file that is not there: its error line carries a path under HOME.
    RunOptions first;
    first.env = {{"VAKLE_DEV_PANIC", "1"}, {"VAKLE_BOARD_FILE", missing.string()}, {"HOME", home.string()}};
    first.limit = std::chrono::seconds(180);
    const e2e::Run panicked = run_game(folder.path(), first);
    ASSERT_TRUE(panicked.code.has_value());
    EXPECT_EQ(*panicked.code, 101) << panicked.tail();
    EXPECT_FALSE(panicked.lines_with("] [error] board file " + missing.string()).empty()) << panicked.tail();

    const std::string report = read_file(logs / "crash-report.txt");
    ASSERT_FALSE(report.empty()) << "no crash report; the log ends:\n" << panicked.tail();
    EXPECT_NE(report.find("ABSTURZ: "), std::string::npos) << report;
    EXPECT_NE(report.find("VAKLE_DEV_PANIC: ein Testabsturz"), std::string::npos) << report;
    EXPECT_NE(report.find("%HOME%/" + folder.path().filename().string() + "/missing-board.toml"), std::string::npos)
        << report;
    EXPECT_EQ(report.find(folder.path().string()), std::string::npos) << report;

    // The second start finds the report and sends it without asking. A timed picture taken while
    // it loads ends it by itself.
    support::http::Server feedback;
    feedback.route("/api/feedback", support::http::Response::text(200, "{}", "application/json"));
    RunOptions second;
    second.write_install = false;
    second.env = {{"VAKLE_DEV_CRASH_SEND", "1"},
                  {"VAKLE_FEEDBACK_API", feedback.url("/api/feedback")},
                  {"HOME", home.string()},
                  {"VAKLE_SHOT", (folder.path() / "early.png").string()},
                  {"VAKLE_SHOT_EARLY", "1"},
                  {"VAKLE_SHOT_AT", "5"}};
    second.limit = std::chrono::seconds(240);
    const e2e::Run sent = run_game(folder.path(), second);
    ASSERT_TRUE(sent.code.has_value());
    EXPECT_EQ(*sent.code, 0) << sent.tail();
    EXPECT_EQ(sent.lines_with("crash report: sent").size(), 1u) << sent.tail();

    const auto requests = feedback.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/feedback");
    const auto body = nlohmann::json::parse(requests[0].body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << requests[0].body;
    EXPECT_EQ(body.size(), 7u) << requests[0].body;
    for (const char* member : {"build", "edition", "game", "kind", "text", "version", "website"})
        EXPECT_TRUE(body.contains(member)) << member;
    EXPECT_EQ(body.value("kind", ""), "crash");
    EXPECT_EQ(body.value("text", ""), report);

    // The report is set aside, and the first start's log kept beside the new one.
    EXPECT_FALSE(fs::exists(logs / "crash-report.txt"));
    EXPECT_EQ(read_file(logs / "crash-report.old.txt"), report);
    EXPECT_EQ(read_file(logs / "kelvoru-vakle.old.log"), panicked.log);
    std::cout << "the crash run's starts ended after " << panicked.took.count() << " s and " << sent.took.count()
              << " s\n";
}

}  // namespace
}  // namespace e2e
