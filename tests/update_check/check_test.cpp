/*
 * Tests check, which at each start decides whether a newer version is announced or the start is
 * refused. It runs against a state file in a temporary folder, a TestClock and a fake fetch. The
 * fixture's run passes a lambda that records each requested URL and the state file's content at
 * that moment, then returns body; store and stored write and read the file directly. Each test
 * seeds the file, the clock and body, runs check, and compares the result, the file's exact bytes
 * and the number of fetches. Together the cases pin down when a fetch happens, how the first
 * sighting and the 90-day deadline are kept, and that failed fetches, reads or writes leave the
 * file unchanged.
 */
#include "update_check/check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/version.h"
#include "tests/support/temp_folder.h"
#include "tests/update_check/test_clock.h"
#include "update_check/version_key.h"

namespace tessaroll::update_check {

// Printed in failure messages.
void PrintTo(const CheckResult& result, std::ostream* out) {
  *out << "{blocked " << result.blocked << ", notice \"" << result.notice << "\"}";
}
// EXPECT_EQ needs this equality, and PrintTo makes failed comparisons readable.
bool operator==(const CheckResult& a, const CheckResult& b) {
  return a.blocked == b.blocked && a.notice == b.notice;
}

namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::TestClock;

constexpr std::string_view RUNNING = "2026.08.17.11";
const std::string MISSING = "<missing>";

// check only passes this URL through; the fake fetch records it so that tests can count fetches.
const std::string MANIFEST_URL = "https://updates.test/update.json";

std::string manifest(const std::string& version) {
  return R"({"version": ")" + version + R"("})";
}

class CheckTest : public ::testing::Test {
 protected:
  // The local date is already 3 September while UTC is still 2 September at 23:30:00.123456. So a
  // written last_check shows the local date, and first_newer_seen shows the UTC time with its
  // microseconds.
  CheckTest() {
    clock.local_date(2026, 9, 3);
    clock.utc = {2026, 9, 2, 23, 30, 0, 123456, 0};
  }

  // The fetch records its state before returning body, so state_at_fetch shows what check had
  // already written when it fetched.
  CheckResult run(std::string_view current = RUNNING) {
    return check(
        current, MANIFEST_URL, state_path,
        [this](const std::string& url) {
          urls.push_back(url);
          // MISSING matches read_file's answer for a file that does not exist.
          state_at_fetch.push_back(fs::is_regular_file(state_path) ? read_file(state_path)
                                                                   : MISSING);
          return body;
        },
        clock);
  }

  void store(const std::string& content) const {
    fs::create_directories(state_path.parent_path());
    std::ofstream(state_path, std::ios::binary) << content;
  }
  std::string stored() const { return read_file(state_path); }

  TempFolder temp;
  TestClock clock;
  // Rows that remove "Local" start with no state file; store recreates the parent folders.
  fs::path state_path =
      temp.path() / "Local" / "VelmoraSoftware" / "Tessaroll" / "update-state.json";
  std::optional<std::string> body;  // what the next fetch returns; no value: the fetch fails
  // One entry per fetch, each entry being the URL that was asked for.
  std::vector<std::string> urls;
  std::vector<std::string> state_at_fetch;
};

// The stored state after one start, for each situation at a start (local date 2026-09-03).
TEST_F(CheckTest, StateTable) {
  // With a member of another name, which keeps its value and its place.
  const std::string OLD_SIGHTING =
      R"({"last_check": "2026-09-01", "note": "Gr\u00fc\u00dfe \ud83d\ude00", "newer_version": "2026.9", "first_newer_seen": "2026-08-01T10:00:00+00:00"})";
  // Taken together, the rows show these rules. A fetch is skipped when last_check already equals
  // the local date. A failed fetch leaves the file unchanged, except that a stored newer version
  // no higher than the running one is removed. first_newer_seen keeps its value while some higher
  // version stays named, and it is dropped together with newer_version when none is higher.
  // Members with other names keep their text and their place.
  const struct {
    const char* situation;
    std::string before;  // MISSING: no state file
    std::optional<std::string> body;
    std::string current;
    std::string after;
    CheckResult result;
    // The number of fetches: 0 when last_check already names the local date, and 1 otherwise.
    std::size_t fetches;
  } cases[] = {
      {"no state file, fetch fails", MISSING, std::nullopt, "2026.08.17.11", MISSING, {}, 1},
      {"manifest names the running version with other leading zeros",
       MISSING,
       manifest("2026.8.17.11"),
       "2026.08.17.11",
       R"({"last_check": "2026-09-03"})",
       {},
       1},
      {"manifest names a prefix of the running version",
       MISSING,
       manifest("2026.08.17"),
       "2026.08.17.0",
       R"({"last_check": "2026-09-03"})",
       {},
       1},
      {"first sighting of a higher version",
       MISSING,
       manifest("2026.08.17.11.1"),
       "2026.08.17.11",
       R"({"last_check": "2026-09-03", "newer_version": "2026.08.17.11.1", "first_newer_seen": "2026-09-02T23:30:00.123456+00:00"})",
       {false, "2026.08.17.11.1"},
       1},
      {"a version given as a number",
       MISSING,
       R"({"version": 2027, "ignored": [1]})",
       "2026.08.17.11",
       R"({"last_check": "2026-09-03", "newer_version": "2027", "first_newer_seen": "2026-09-02T23:30:00.123456+00:00"})",
       {false, "2027"},
       1},
      {"a still higher version keeps the first sighting",
       OLD_SIGHTING,
       manifest("2026.10"),
       "2026.08.17.11",
       R"({"last_check": "2026-09-03", "note": "Gr\u00fc\u00dfe \ud83d\ude00", "newer_version": "2026.10", "first_newer_seen": "2026-08-01T10:00:00+00:00"})",
       {false, "2026.10"},
       1},
      {"members of other names hold numbers of any size and form",
       R"({"big": 123456789012345678901234567890, "last_check": "2026-09-01", "n": [18446744073709551616, 1e999, 1.0, -0]})",
       manifest("2026.9"),
       "2026.08.17.11",
       R"({"big": 123456789012345678901234567890, "last_check": "2026-09-03", "n": [18446744073709551616, 1e999, 1.0, -0], "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00.123456+00:00"})",
       {false, "2026.9"},
       1},
      {"manifest no longer names a higher version",
       OLD_SIGHTING,
       manifest("2026.08.17.11"),
       "2026.08.17.11",
       R"({"last_check": "2026-09-03", "note": "Gr\u00fc\u00dfe \ud83d\ude00"})",
       {},
       1},
      {"the user has updated to the newer version",
       OLD_SIGHTING,
       std::nullopt,
       "2026.9",
       R"({"last_check": "2026-09-01", "note": "Gr\u00fc\u00dfe \ud83d\ude00"})",
       {},
       1},
      {"the user has updated beyond it, already fetched today",
       R"({"last_check": "2026-09-03", "newer_version": "2026.9", "first_newer_seen": "2026-01-01T00:00:00+00:00"})",
       manifest("2027"),
       "2026.10",
       R"({"last_check": "2026-09-03"})",
       {},
       0},
      {"fetch fails",
       OLD_SIGHTING,
       std::nullopt,
       "2026.08.17.11",
       OLD_SIGHTING,
       {false, "2026.9"},
       1},
      {"already fetched today",
       R"({"last_check": "2026-09-03"})",
       manifest("2027"),
       "2026.08.17.11",
       R"({"last_check": "2026-09-03"})",
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    // Each row starts from a fresh folder; urls is cleared so that the fetch count belongs to this
    // row alone.
    fs::remove_all(temp.path() / "Local");
    if (c.before != MISSING) {
      store(c.before);
    }
    body = c.body;
    urls.clear();
    EXPECT_EQ(run(c.current), c.result);
    EXPECT_EQ(stored(), c.after);
    EXPECT_EQ(urls, std::vector<std::string>(c.fetches, MANIFEST_URL));
  }
}

// The stored newer version equals the running one, so it is already gone from the file when the
// fetch runs, even though the manifest names it again.
TEST_F(CheckTest, RemovesAStaleVersionBeforeTheFetch) {
  store(
      R"({"first_newer_seen": "2026-01-01T00:00:00+00:00", "newer_version": "2026.9", "last_check": "2026-09-01"})");
  body = manifest("2026.9");
  EXPECT_EQ(run("2026.9"), CheckResult{});
  ASSERT_EQ(state_at_fetch.size(), 1U);
  EXPECT_EQ(state_at_fetch[0], R"({"last_check": "2026-09-01"})");
  EXPECT_EQ(stored(), R"({"last_check": "2026-09-03"})");
}

// A higher version first seen at 2026-09-02T23:30:00+00:00 (already 3 September east of UTC):
// the deadline is 2 September plus 90 days. The fetch fails, as without network.
TEST_F(CheckTest, DeadlineCountsFromTheWrittenUtcDateToTheLocalDate) {
  // At UTC+14 the sighting falls on 3 September local time, but the count starts from its UTC
  // date. Counting from 2 September, 30 November is day 89 and gets the notice; 1 December is day
  // 90 and is refused. No fetch succeeds, so the file never changes.
  const std::string state =
      R"({"last_check": "2026-09-02", "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00+00:00"})";
  const CheckResult notice{false, "2026.9"};
  const CheckResult refused{true, "Version 2026.9 ist seit 90 Tagen verfügbar."};
  const struct {
    int month, day;
    CheckResult result;
  } cases[] = {{9, 3, notice}, {11, 30, notice}, {12, 1, refused}, {12, 2, refused}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    // The file is stored again for each date. Because last_check is 2 September, every run
    // fetches, and the fetch fails.
    store(state);
    clock.local_date(2026, c.month, c.day);
    clock.local.utc_offset_minutes = 14 * 60;
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(stored(), state);
  }
}

// The fetch may take half a minute: the day of the fetch is the date at the start, the deadline
// is judged by the local date read again after the fetch (deadline 2026-12-01 here).
TEST_F(CheckTest, TheDeadlineTakesTheLocalDateAgainAfterTheFetch) {
  const std::string state =
      R"({"last_check": "2026-11-29", "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00+00:00"})";
  // The last microsecond of 30 November and the first moment of 1 December, 90 days after the 2
  // September sighting.
  const platform::CivilTime last_second{2026, 11, 30, 23, 59, 59, 999999, 60};
  const platform::CivilTime midnight{2026, 12, 1, 0, 0, 0, 0, 60};
  const CheckResult notice{false, "2026.9"};
  const CheckResult refused{true, "Version 2026.9 ist seit 90 Tagen verfügbar."};
  const struct {
    const char* what;
    platform::CivilTime at_start, after_fetch;
    std::optional<std::string> body;
    CheckResult result;
    std::string after;
  } cases[] = {
      {"midnight passes during a failed fetch", last_second, midnight, std::nullopt, refused,
       state},
      {"midnight passes during a successful fetch", last_second, midnight, manifest("2026.9"),
       refused,
       R"({"last_check": "2026-11-30", "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00+00:00"})"},
      {"the same day throughout", last_second, last_second, std::nullopt, notice, state},
      {"the clock is set back during the fetch", midnight, last_second, std::nullopt, notice,
       state},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store(state);
    body = c.body;
    // Each read of the local time takes the next value from this list. The first read dates a
    // written last_check, and the second read is the one the deadline is judged by.
    clock.next_local = {c.at_start, c.after_fetch};
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(stored(), c.after);
    EXPECT_TRUE(clock.next_local.empty()) << "the local date is read at the start and again";
  }
}

// A version may be of any length: leading zeros do not count, however many there are. One that
// names the running version is not higher; a stored one that names it is cleared before the
// fetch, which lifts the refusal.
TEST_F(CheckTest, VersionsOfAnyLengthCount) {
  // 250 leading zeros do not change the version's value, so the manifest names the running version
  // and nothing is announced.
  const std::string running_padded = std::string(250, '0') + "2026.08.17.11";
  body = manifest(running_padded);
  EXPECT_EQ(run(), CheckResult{});
  EXPECT_EQ(stored(), R"({"last_check": "2026-09-03"})");

  // The stored version equals the running one and last_check is today. No fetch happens, yet the
  // stale version is still removed and the file rewritten.
  store(R"({"last_check": "2026-09-03", "newer_version": ")" + running_padded +
        R"(", "first_newer_seen": "2026-01-01T00:00:00+00:00"})");
  EXPECT_EQ(run(), CheckResult{});
  EXPECT_EQ(stored(), R"({"last_check": "2026-09-03"})");
}

// What one start writes, the next one reads back: a long higher version is stored and refuses the
// start 90 days later. What bounds the state file is its size, not the version: a version too
// long for the file is announced for this start, and the file stays as it was, so the next start
// fetches again.
TEST_F(CheckTest, ALongVersionIsStoredAsLongAsTheFileCanHoldIt) {
  // 300 zeros go beyond 256 characters. The file's size bound lies between the other two lengths,
  // just under and just over 1 MiB of zeros plus "2027".
  const struct {
    const char* what;
    std::string version;
    bool stored;
  } cases[] = {
      {"beyond 256 characters", std::string(300, '0') + "2027", true},
      {"fits the file", std::string(1024 * 1024 - 200, '0') + "2027", true},
      {"too long for the file", std::string(1024 * 1024, '0') + "2027", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(temp.path() / "Local");
    clock.local_date(2026, 9, 3);
    body = manifest(c.version);
    urls.clear();
    EXPECT_EQ(run(), (CheckResult{false, c.version}));
    EXPECT_EQ(stored(), c.stored
                            ? R"({"last_check": "2026-09-03", "newer_version": ")" + c.version +
                                  R"(", "first_newer_seen": "2026-09-02T23:30:00.123456+00:00"})"
                            : MISSING);

    // 1 December is 90 days after the UTC sighting date. The refusal needs the stored sighting,
    // and without one this start is a plain failed fetch.
    clock.local_date(2026, 12, 1);
    body = std::nullopt;
    const CheckResult later =
        c.stored ? CheckResult{true, "Version " + c.version + " ist seit 90 Tagen verfügbar."}
                 : CheckResult{};
    EXPECT_EQ(run(), later);
    // The second start fetches as well, because the stored last_check is 3 September, or because
    // no file exists.
    EXPECT_EQ(urls.size(), 2U);
  }
}

// A state file that someone else filled with text that would become too large in the file form
// (non-ASCII text is written as six-byte escapes) is not rewritten: nothing in it is lost, and
// this start uses what the fetch found.
TEST_F(CheckTest, AStateFileThatCannotBeWrittenBackStaysAsItWas) {
  // 600000 bytes of non-ASCII text fit as stored but grow several times over as escapes, well past
  // the bound the previous test probes.
  std::string note;
  for (int i = 0; i < 300000; ++i) {
    note += "\xC3\xA9";
  }
  const std::string state = R"({"last_check": "2026-09-01", "note": ")" + note + R"("})";
  store(state);
  body = manifest("2026.9");
  EXPECT_EQ(run(), (CheckResult{false, "2026.9"}));
  EXPECT_EQ(stored(), state);
}

// The second start on the same day does not fetch, so the version published since then stays
// unseen until the local date changes.
TEST_F(CheckTest, ASuccessfulFetchCountsForTheRestOfTheDay) {
  body = manifest("2026.08.17.11");
  EXPECT_EQ(run(), CheckResult{});
  body = manifest("2026.9");  // published since
  EXPECT_EQ(run(), CheckResult{});
  EXPECT_EQ(urls.size(), 1U);

  clock.local_date(2026, 9, 4);
  EXPECT_EQ(run(), (CheckResult{false, "2026.9"}));
  EXPECT_EQ(urls.size(), 2U);
}

// Zero microseconds are written without a fraction, and that form still reads back as a sighting:
// 1 December refuses.
TEST_F(CheckTest, SightingWithoutMicrosecondsHasNoFraction) {
  clock.utc = {2026, 9, 2, 23, 30, 0, 0, 0};
  body = manifest("2026.9");
  run();
  EXPECT_EQ(
      stored(),
      R"({"last_check": "2026-09-03", "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00+00:00"})");
  clock.local_date(2026, 12, 1);
  EXPECT_TRUE(run().blocked);
}

TEST_F(CheckTest, AFailedFetchChangesNothingAndTheNextStartTriesAgain) {
  const std::string state = R"({"last_check": "2026-09-01", "other": 1})";
  // Each of these counts as a failed fetch. Since last_check stays at 1 September, every run
  // fetches again, so the fetch count equals the number of failures.
  const std::pair<const char*, std::optional<std::string>> failures[] = {
      {"no response", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF" + manifest("2026.9")},
      {"letters in the version", manifest("2026.9a")},
      {"empty version", manifest("")},
      {"version of another kind", R"({"version": true})"},
      {"no version", R"({"newest": "2026.9"})"},
      {"top-level array", R"([{"version": "2026.9"}])"},
      {"not UTF-8", "{\"version\": \"2026.9\", \"note\": \"\xFC\"}"},
      {"not JSON", "<html>2026.9</html>"},
      {"empty body", ""},
  };
  store(state);
  for (const auto& [what, failure] : failures) {
    SCOPED_TRACE(what);
    body = failure;
    EXPECT_EQ(run(), CheckResult{});
    EXPECT_EQ(stored(), state);
  }
  EXPECT_EQ(urls.size(), std::size(failures));
}

TEST_F(CheckTest, AThrowingFetchCountsAsFailed) {
  // check is called directly with a fetch that throws. It gives the empty result and writes no
  // state file.
  const CheckResult result = check(
      RUNNING, MANIFEST_URL, state_path,
      [](const std::string&) -> std::optional<std::string> {
        throw std::runtime_error("no network");
      },
      clock);
  EXPECT_EQ(result, CheckResult{});
  EXPECT_EQ(stored(), MISSING);
}

TEST_F(CheckTest, AnUnreadableStateFileCountsAsEmptyAndIsRewritten) {
  // Each of these contents is unreadable and so counts as empty. That holds even for the one that
  // names today, so the fetch happens and the file is rewritten whole.
  for (const char* content : {"\xEF\xBB\xBF{\"last_check\": \"2026-09-03\"}",
                              "{\"last_check\": ", "[\"2026-09-03\"]", "\"2026-09-03\"", "\xFF"}) {
    SCOPED_TRACE(content);
    store(content);
    body = manifest("2026.9");
    EXPECT_EQ(run(), (CheckResult{false, "2026.9"}));
    EXPECT_EQ(
        stored(),
        R"({"last_check": "2026-09-03", "newer_version": "2026.9", "first_newer_seen": "2026-09-02T23:30:00.123456+00:00"})");
  }
}

TEST_F(CheckTest, AFolderInPlaceOfTheStateFileDoesNotStopTheStart) {
  // Reading and writing the state fail against a folder, yet the fetched version is announced and
  // the folder stays.
  fs::create_directories(state_path);
  body = manifest("2026.9");
  EXPECT_EQ(run(), (CheckResult{false, "2026.9"}));
  EXPECT_TRUE(fs::is_directory(state_path));
}

// When the fetched state cannot be written, this start still uses it.
TEST_F(CheckTest, AFailedWriteAfterTheFetchKeepsTheNewValues) {
  // A file where the state's folder belongs makes creating that folder, and so the write, fail.
  fs::create_directories(state_path.parent_path().parent_path());
  std::ofstream(state_path.parent_path()) << "a file where the folder belongs";
  body = manifest("2026.9");
  EXPECT_EQ(run(), (CheckResult{false, "2026.9"}));
  EXPECT_EQ(urls.size(), 1U);
}

TEST_F(CheckTest, AFailedWriteOfTheStaleVersionRemovalIsPassedOver) {
  const std::string state =
      R"({"last_check": "2026-09-01", "newer_version": "2026.9", "first_newer_seen": "2026-01-01T00:00:00+00:00"})";
  store(state);
  const fs::path folder = state_path.parent_path();
  // Neither a new file beside it nor a write into the file itself.
  temp.set_permissions(state_path, fs::perms::owner_read);
  // The folder stays enterable and readable but not writable, so no new file can be made beside
  // the state file.
  temp.set_permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // Whether writing is denied is read while the restriction holds, but asserted only after the
  // rights are back. A process that may write anyway then fails the test instead of passing
  // without testing the failed write.
  const bool denied = !testing::may_write(folder);
  // The stored newer version equals the running 2026.9. It is dropped for this start, so the
  // sighting from January, long past 90 days, no longer refuses.
  EXPECT_EQ(run("2026.9"), CheckResult{});  // the removal holds for this start
  temp.set_permissions(folder, fs::perms::owner_all);
  temp.set_permissions(state_path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(denied) << "writing into a read-only folder must really be denied";
  EXPECT_EQ(stored(), state);
}

TEST_F(CheckTest, StoredValuesThatCannotBeReadAreIgnored) {
  const CheckResult refused_unknown{true, "Version unbekannt ist seit 90 Tagen verfügbar."};
  // The deadline case worked through: from 5 June, 3 September is day 90 and is refused; from 6
  // June it is day 89. In all rows except the last, last_check is today, so there is no fetch; in
  // the last, the fetch fails. Either way the file keeps its exact bytes.
  const struct {
    const char* what;
    std::string state;
    CheckResult result;
  } cases[] = {
      {"newer version without a key",
       R"({"last_check": "2026-09-03", "newer_version": "neu", "first_newer_seen": "2026-09-01T00:00:00+00:00"})",
       {}},
      {"newer version without a key, deadline passed",
       R"({"last_check": "2026-09-03", "newer_version": "2026,9", "first_newer_seen": "2026-01-01T00:00:00+00:00"})",
       refused_unknown},
      {"sighting without newer version, deadline passed",
       R"({"last_check": "2026-09-03", "first_newer_seen": "2026-06-05T00:00:00+00:00"})",
       refused_unknown},
      {"sighting without newer version, deadline ahead",
       R"({"last_check": "2026-09-03", "first_newer_seen": "2026-06-06T00:00:00+00:00"})",
       {}},
      {"sighting that is no date and time",
       R"({"last_check": "2026-09-03", "newer_version": "2026.9", "first_newer_seen": "2026-01-01"})",
       {false, "2026.9"}},
      {"sighting of another kind",
       R"({"last_check": "2026-09-03", "newer_version": "2026.9", "first_newer_seen": 20260101})",
       {false, "2026.9"}},
      {"last check of another kind", R"({"last_check": 20260903})", {}},
  };
  body = std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store(c.state);
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(stored(), c.state);
  }
}

// A sighting that cannot be read is replaced at the next sighting, so the deadline runs again.
TEST_F(CheckTest, ASightingThatCannotBeReadIsReplacedInPlace) {
  // The fresh sighting takes the unreadable one's place, and the order of the members stays as it
  // was.
  store(
      R"({"first_newer_seen": "gestern", "last_check": "2026-09-01", "newer_version": "2026.9"})");
  body = manifest("2026.9");
  run();
  EXPECT_EQ(
      stored(),
      R"({"first_newer_seen": "2026-09-02T23:30:00.123456+00:00", "last_check": "2026-09-03", "newer_version": "2026.9"})");
}

TEST_F(CheckTest, RunningVersionMustHaveAKey) {
  // A suffix leaves the running version without a key, which check rejects by throwing. The
  // program's own VERSION must always have a key.
  EXPECT_THROW(run("2026.08.17.11-beta"), std::invalid_argument);
  EXPECT_TRUE(version_key(VERSION));
}

}  // namespace
}  // namespace tessaroll::update_check
