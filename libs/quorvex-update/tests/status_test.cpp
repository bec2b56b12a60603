/*
 * Covers the small parts the updater is built on: the status value and its shared holder, the
 * error texts shown to the player, and the two file helpers. set_status writes into a SharedStatus
 * and status reads it through an Updater, falling back to NotStarted when there is nothing usable
 * to read. rename_retry takes its waits from the clock passed in, so the test can check them
 * through FakeClock.
 */
#include "test_files.hpp"

using namespace update_test;
using quorvex_update::Status;
using quorvex_update::UpdateError;

TEST(Status, EqualityComparesVariantAndEveryField) {
    Status a = Status::Downloading{10, 20, "2.0.0"};
    EXPECT_EQ(a, (Status::Downloading{10, 20, "2.0.0"}));
    EXPECT_NE(a, (Status::Downloading{10, 20, "2.0.1"}));
    EXPECT_NE(a, (Status::Downloading{11, 20, "2.0.0"}));
    EXPECT_NE(Status(Status::Idle{}), Status(Status::Checking{}));
    EXPECT_NE(Status(Status::Ready{"2", {"a"}}), Status(Status::Ready{"2", {"b"}}));
    // The version is the same and only the variant differs, which is enough to make them unequal.
    EXPECT_NE(Status(Status::Manual{"2", "p/"}), Status(Status::Ready{"2", {}}));
    EXPECT_TRUE(Status().is<Status::NotStarted>());
}

TEST(Status, SharedValueAndPoisonedLock) {
    quorvex_update::Updater none;
    // An Updater without a shared status is valid and reads as NotStarted.
    EXPECT_EQ(quorvex_update::status(none), Status(Status::NotStarted{}));

    quorvex_update::Updater u{{}, std::make_shared<quorvex_update::SharedStatus>()};
    EXPECT_EQ(quorvex_update::status(u), Status(Status::NotStarted{}));
    quorvex_update::set_status(*u.shared, Status::Ready{"2.0.0", {"neu"}});
    EXPECT_EQ(quorvex_update::status(u), Status(Status::Ready{"2.0.0", {"neu"}}));

    // While the flag is set, reads give NotStarted and writes are dropped. Clearing it brings back
    // Ready, not the Idle written in between.
    u.shared->poisoned = true;
    quorvex_update::set_status(*u.shared, Status::Idle{});
    EXPECT_EQ(quorvex_update::status(u), Status(Status::NotStarted{}));
    u.shared->poisoned = false;
    EXPECT_EQ(quorvex_update::status(u), Status(Status::Ready{"2.0.0", {"neu"}}))
        << "a write on a poisoned lock keeps the held value";
}

TEST(UpdateError, GermanDisplayTexts) {
    // The system words this error differently by platform, so the expected texts are built with
    // io_text instead of being spelled out.
    auto denied = std::make_error_code(std::errc::permission_denied);
    struct Case {
        UpdateError error;
        std::string text;
    } cases[] = {
        {UpdateError::network("timeout"), "Netzwerk: timeout"},
        {UpdateError::bad_signature(), "Die Update-Datei ist nicht richtig signiert"},
        {UpdateError::invalid("Adresse der Seite"), "Die Update-Datei ist ungültig: Adresse der Seite"},
        {UpdateError::wrong_size(), "Die geladene Datei hat nicht die angekündigte Größe"},
        {UpdateError::wrong_checksum(),
         "Die geladene Datei stimmt nicht mit der signierten Prüfsumme überein"},
        {UpdateError::read_only(denied),
         "Der Spielordner ist schreibgeschützt (" + quorvex_update::io_text(denied) + ")"},
        {UpdateError::io_error(denied), quorvex_update::io_text(denied)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
    // The first letter is left out so that either case of it matches.
    EXPECT_NE(quorvex_update::io_text(denied).find("ermission denied"), std::string::npos);
}

TEST(RenameRetry, ReplacesTargetFailsFastOnMissingSourceRetriesOtherwise) {
    TempDir dir;
    FakeClock clock;
    write(dir.path() / "a", "new");
    write(dir.path() / "b", "old");
    ASSERT_TRUE(quorvex_update::rename_retry(dir.path() / "a", dir.path() / "b", clock).ok());
    EXPECT_EQ(slurp(dir.path() / "b"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
    // No wait was asked for, so the first attempt replaced the existing target.
    EXPECT_TRUE(clock.all().empty());

    auto missing = quorvex_update::rename_retry(dir.path() / "nope", dir.path() / "b", clock);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(clock.all().empty()) << "a missing source is not retried";

    // A target that stays in the way: a folder with content.
    fs::create_directories(dir.path() / "busy" / "inner");
    auto stuck = quorvex_update::rename_retry(dir.path() / "b", dir.path() / "busy", clock);
    ASSERT_FALSE(stuck.ok());
    auto sleeps = clock.all();
    // 15 waits of 200 ms make 3 s before the error is returned.
    EXPECT_EQ(sleeps.size(), 15u);
    for (auto s : sleeps) EXPECT_EQ(s, 200ms);
    // Giving up leaves the source where it was, with its content.
    EXPECT_EQ(slurp(dir.path() / "b"), "new");
}

TEST(RemoveQuietly, IgnoresMissingFiles) {
    TempDir dir;
    write(dir.path() / "f", "x");
    quorvex_update::remove_quietly(dir.path() / "f");
    // The second call finds the file already gone, the third not even its folder; neither may
    // throw.
    quorvex_update::remove_quietly(dir.path() / "f");
    quorvex_update::remove_quietly(dir.path() / "no" / "such" / "file");
    EXPECT_FALSE(fs::exists(dir.path() / "f"));
}
