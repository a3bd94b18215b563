/*
 * Tests the state file's text form and its reading and writing on disk: `parse_state` turns text
 * into an optional `State`, `state_text` gives the file form, and `read_state` and `write_state`
 * do the same through a path, bounded by `MAX_STATE_FILE_BYTES`. The written form is one line of
 * pure ASCII with ", " and ": " between tokens, and members in the order they were first set. The
 * tests check that written numbers and member order match what was read, which JSON is refused,
 * and that a state too large to read back is never written.
 */
#include "update_check/state_file.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "tests/support/temp_folder.h"

namespace tessaroll::update_check {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;

// Reads `text`, which must be a state.
State parsed(std::string_view text) {
  // On text that does not parse, the check fails the test but an empty `State` is still returned,
  // so the caller's later checks run instead of crashing.
  auto state = parse_state(text);
  EXPECT_TRUE(state) << text;
  return state.value_or(State{});
}

TEST(StateFileTest, OneLineOfPureAscii) {
  State state;
  state.set_text("last_check", "2026-09-03");
  // Every control character, DEL and all non-ASCII bytes come out as escapes, with the short forms
  // where JSON has them; a character beyond four hex digits becomes a surrogate pair, and '/' is
  // written bare.
  state.set_text("text", "\"\\/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80~");
  // The value set here is the first member's value from a parsed document, so nested containers
  // and a number at the top of the unsigned 64-bit range go through as parsed values.
  state.set(
      "nested",
      parsed(
          R"({"n": {"a": [1, -2, 2.5, true, false, null, {}, []], "b": {"c": 18446744073709551615}}})")
          .members()[0]
          .second);
  // A non-ASCII name is escaped like a value, and the empty string is kept as a value.
  state.set_text("\xC3\xBC", "");
  EXPECT_EQ(
      state_text(state),
      R"({"last_check": "2026-09-03", )"
      R"("text": "\"\\/\b\f\n\r\t\u0001\u001f\u007f \u00e9\u20ac\ud83d\ude00~", )"
      R"("nested": {"a": [1, -2, 2.5, true, false, null, {}, []], "b": {"c": 18446744073709551615}}, )"
      R"("\u00fc": ""})");
  EXPECT_EQ(state_text(State{}), "{}");
}

// Members of other names are written back as they were read: numbers keep their exact text,
// whatever their size or form; only the blanks between tokens and the escapes in strings take
// the file form.
TEST(StateFileTest, ValuesKeepTheirTextAcrossReadAndWrite) {
  const struct {
    const char* read;
    const char* written;
  } cases[] = {
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"18446744073709551616", "18446744073709551616"},  // 2^64
      {"-9223372036854775809", "-9223372036854775809"},
      {"1e999", "1e999"},
      {"-1E-999", "-1E-999"},
      {"1.0", "1.0"},
      {"-0", "-0"},
      {"-0.0e+00", "-0.0e+00"},
      {"0.10000000000000000555", "0.10000000000000000555"},
      {"[1.50,\r\n\t{\"x\" :-0 , \"x\":1e400}]", R"([1.50, {"x": -0, "x": 1e400}])"},
      {R"("caf\u00E9 \/ \ud83d\ude00")", R"("caf\u00e9 / \ud83d\ude00")"},
      {"\"caf\xC3\xA9\"", R"("caf\u00e9")"},
      {"true", "true"},
      {" null ", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    // Each value is read as the member "other" beside `last_check`, so it is tested inside a full
    // state and not as a document of its own.
    const State state =
        parsed(std::string(R"({"last_check": "2026-09-01", "other": )") + c.read + "}");
    EXPECT_EQ(state_text(state),
              std::string(R"({"last_check": "2026-09-01", "other": )") + c.written + "}");
  }
}

TEST(StateFileTest, ReadsJsonAsRfc8259Does) {
  // With the outer object, 65 arrays make 66 levels and are refused, while the 64 arrays below
  // make 65 levels and are read.
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const std::string not_too_deep = "{\"a\": " + std::string(64, '[') + std::string(64, ']') + "}";
  // Besides broken syntax, a document whose top level is not an object is refused, as are a
  // byte-order mark and a no-break space used as a blank.
  const std::pair<const char*, std::string> refused[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"last_check\": \"2026-09-03\"}"},
      {"not JSON", "{\"last_check\": "},
      {"two documents", "{} {}"},
      {"array", "[{\"last_check\": \"2026-09-03\"}]"},
      {"string", "\"2026-09-03\""},
      {"not UTF-8", "{\"last_check\": \"2026-09-03\", \"x\": \"\xFF\"}"},
      {"empty file", ""},
      {"too deep", "{\"a\": " + deep + "}"},
      {"trailing comma", R"({"a": 1,})"},
      {"trailing comma in an array", R"({"a": [1,]})"},
      {"leading zero", R"({"a": 01})"},
      {"plus sign", R"({"a": +1})"},
      {"bare dot", R"({"a": 1.})"},
      {"fraction without integer", R"({"a": .5})"},
      {"exponent without digits", R"({"a": 1e})"},
      {"hexadecimal", R"({"a": 0x10})"},
      {"infinity", R"({"a": Infinity})"},
      {"single quotes", R"({'a': 1})"},
      {"name without quotes", R"({a: 1})"},
      {"control character in a string", "{\"a\": \"x\ty\"}"},
      {"unknown escape", R"({"a": "\x41"})"},
      {"short unicode escape", R"({"a": "\u00e"})"},
      {"lone high surrogate", R"({"a": "\ud83d"})"},
      {"lone low surrogate", R"({"a": "\ude00"})"},
      {"high surrogate before a letter", R"({"a": "\ud83dx"})"},
      {"misspelt literal", R"({"a": tru})"},
      {"comment", "{\"a\": 1 /* one */}"},
      {"blank that JSON does not know",
       "{\"a\":\xC2\xA0"
       "1}"},
  };
  for (const auto& [what, text] : refused) {
    EXPECT_EQ(parse_state(text), std::nullopt) << what;
  }
  EXPECT_EQ(parsed(not_too_deep).members().size(), 1U);
  // Blanks that JSON allows around the document are accepted, and an empty object gives no
  // members.
  EXPECT_EQ(parsed(" \r\n\t{ } \n").members().size(), 0U);
  // Of two members with the same name, the last value counts, in the place of the first.
  EXPECT_EQ(state_text(parsed(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");
  // Names are compared by their text, not by their escapes.
  EXPECT_EQ(parsed(R"({"last\u005fcheck": "2026-09-03"})").find("last_check")->text, "2026-09-03");
}

TEST(StateFileTest, MembersKeepTheirPlaceAcrossReadAndWrite) {
  TempFolder temp;
  const fs::path path = temp.path() / "a" / "b" / "update-state.json";
  const std::string original =
      R"({"z": "Gr\u00fc\u00dfe \ud83d\ude00", "last_check": "2026-09-01", "a": [1, 2.5]})";
  temp.write("a/b/update-state.json", original);

  State state = read_state(path);
  ASSERT_NE(state.find("z"), nullptr);
  EXPECT_EQ(state.find("z")->text, "Grüße 😀");
  // Setting a name that already exists changes its value where it stands, and the new name in the
  // next line is appended at the end.
  state.set_text("last_check", "2026-09-03");
  state.set_text("newer_version", "2026.9");
  write_state(path, state);

  EXPECT_EQ(read_file(path),
            R"({"z": "Gr\u00fc\u00dfe \ud83d\ude00", "last_check": "2026-09-03", "a": [1, 2.5], )"
            R"("newer_version": "2026.9"})");
  // Nothing but the state file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// The three folders between the temp folder and the file do not exist, and `write_state` makes
// them.
TEST(StateFileTest, WriteCreatesMissingFolders) {
  TempFolder temp;
  const fs::path path =
      temp.path() / "Local" / "VelmoraSoftware" / "Tessaroll" / "update-state.json";
  State state;
  state.set_text("last_check", "2026-09-03");
  write_state(path, state);
  EXPECT_EQ(read_file(path), R"({"last_check": "2026-09-03"})");
}

TEST(StateFileTest, AnythingButAStateFileReadsAsEmpty) {
  TempFolder temp;
  EXPECT_EQ(read_state(temp.write("not JSON", "{\"last_check\": ")), State{});
  EXPECT_EQ(read_state(temp.path() / "missing"), State{});
  EXPECT_EQ(read_state(temp.make_folder("folder")), State{});
  // The value adds 9 bytes of framing to the bound, so the file is larger than the reader takes
  // and reads as empty, like the malformed, missing and folder cases.
  EXPECT_EQ(read_state(temp.write("too large",
                                  "{\"a\": \"" + std::string(MAX_STATE_FILE_BYTES, 'x') + "\"}")),
            State{});
}

// A state whose file form would be larger than the reader accepts is not written: the old file
// stays, so the next start reads what it read before.
TEST(StateFileTest, WritesNothingThatItCouldNotReadBack) {
  // The framing `{"n": ""}` is 9 bytes, so a value of bound minus 9 gives a file of exactly the
  // bound.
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
         // Bound / 4 repetitions of 2 bytes are bound / 2 bytes in memory but 6 bytes each when
         // escaped, so the file would be 1.5 times the bound plus framing.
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
    // The old file is written again before each case, so a refused write can be shown to have left
    // it alone.
    temp.write("update-state.json", old);
    State state;
    state.set_text("n", c.value);
    if (c.written) {
      write_state(path, state);
      // A file of exactly `MAX_STATE_FILE_BYTES` is both written and read back equal, so the bound
      // includes its own value.
      EXPECT_EQ(read_file(path).size(), MAX_STATE_FILE_BYTES);
      EXPECT_EQ(read_state(path), state);
    } else {
      // A refused write must throw `std::system_error` with `file_too_large`; returning normally
      // fails the case.
      try {
        write_state(path, state);
        ADD_FAILURE() << "written";
      } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
      }
      EXPECT_EQ(read_file(path), old);
    }
  }
}

}  // namespace
}  // namespace tessaroll::update_check
