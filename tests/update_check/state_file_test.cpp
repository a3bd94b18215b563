#include "update_check/state_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace tessaroll::update_check {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;

TEST(StateFileTest, OneLineOfPureAscii) {
  State state = State::object();
  state["last_check"] = "2026-09-03";
  state["text"] = "\"\\/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80~";
  state["nested"] = State::parse(
      R"({"a": [1, -2, 2.5, true, false, null, {}, []], "b": {"c": 18446744073709551615}})");
  state["\xC3\xBC"] = "";
  EXPECT_EQ(
      state_text(state),
      R"({"last_check": "2026-09-03", )"
      R"("text": "\"\\/\b\f\n\r\t\u0001\u001f\u007f \u00e9\u20ac\ud83d\ude00~", )"
      R"("nested": {"a": [1, -2, 2.5, true, false, null, {}, []], "b": {"c": 18446744073709551615}}, )"
      R"("\u00fc": ""})");
  EXPECT_EQ(state_text(State::object()), "{}");
}

TEST(StateFileTest, MembersKeepTheirPlaceAcrossReadAndWrite) {
  TempFolder temp;
  const fs::path path = temp.path() / "a" / "b" / "update-state.json";
  const std::string original =
      R"({"z": "Gr\u00fc\u00dfe \ud83d\ude00", "last_check": "2026-09-01", "a": [1, 2.5]})";
  temp.write("a/b/update-state.json", original);

  State state = read_state(path);
  EXPECT_EQ(state["z"], "Grüße 😀");
  state["last_check"] = "2026-09-03";
  state["newer_version"] = "2026.9";
  write_state(path, state);

  EXPECT_EQ(read_file(path),
            R"({"z": "Gr\u00fc\u00dfe \ud83d\ude00", "last_check": "2026-09-03", "a": [1, 2.5], )"
            R"("newer_version": "2026.9"})");
  // Nothing but the state file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(StateFileTest, WriteCreatesMissingFolders) {
  TempFolder temp;
  const fs::path path =
      temp.path() / "Local" / "VelmoraSoftware" / "Tessaroll" / "update-state.json";
  State state = State::object();
  state["last_check"] = "2026-09-03";
  write_state(path, state);
  EXPECT_EQ(read_file(path), R"({"last_check": "2026-09-03"})");
}

TEST(StateFileTest, AnythingButAJsonObjectReadsAsEmpty) {
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const std::string not_too_deep = "{\"a\": " + std::string(63, '[') + std::string(63, ']') + "}";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"last_check\": \"2026-09-03\"}"},
      {"not JSON", "{\"last_check\": "},
      {"two documents", "{} {}"},
      {"array", "[{\"last_check\": \"2026-09-03\"}]"},
      {"string", "\"2026-09-03\""},
      {"not UTF-8", "{\"last_check\": \"2026-09-03\", \"x\": \"\xFF\"}"},
      {"empty file", ""},
      {"too deep", "{\"a\": " + deep + "}"},
  };
  TempFolder temp;
  for (const auto& c : cases) {
    const fs::path path = temp.write(c.name, c.content);
    EXPECT_EQ(read_state(path), State::object()) << c.name;
  }
  EXPECT_EQ(read_state(temp.write("deep enough", not_too_deep)).size(), 1U);
  EXPECT_EQ(read_state(temp.path() / "missing"), State::object());
  EXPECT_EQ(read_state(temp.make_folder("folder")), State::object());
}

// A state whose file form would be larger than the reader accepts is not written: the old file
// stays, so the next start reads what it read before.
TEST(StateFileTest, WritesNothingThatItCouldNotReadBack) {
  const std::size_t frame = std::string_view(R"({"n": ""})").size();
  const struct {
    const char* what;
    std::string value;
    bool written;
  } cases[] = {
      {"exactly the bound", std::string(MAX_STATE_FILE_BYTES - frame, 'x'), true},
      {"one byte more", std::string(MAX_STATE_FILE_BYTES - frame + 1, 'x'), false},
      // 2 bytes of UTF-8 each, 6 bytes of escape each in the file
      {"non-ASCII text that the escapes make too large",
       [] {
         std::string text;
         for (std::size_t i = 0; i < MAX_STATE_FILE_BYTES / 4; ++i) {
           text += "\xC3\xA9";
         }
         return text;
       }(),
       false},
  };
  TempFolder temp;
  const fs::path path = temp.path() / "update-state.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old = R"({"last_check": "2026-09-01"})";
    temp.write("update-state.json", old);
    State state = State::object();
    state["n"] = c.value;
    if (c.written) {
      write_state(path, state);
      EXPECT_EQ(read_file(path).size(), MAX_STATE_FILE_BYTES);
      EXPECT_EQ(read_state(path), state);
    } else {
      EXPECT_THROW(write_state(path, state), std::filesystem::filesystem_error);
      EXPECT_EQ(read_file(path), old);
    }
  }
}

}  // namespace
}  // namespace tessaroll::update_check
