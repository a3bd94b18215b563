#include <gtest/gtest.h>

#include "text/case_fold.h"
#include "text/utf8.h"
#include "text/white_space.h"
#include "text/windows_path.h"

namespace tessaroll::text {
namespace {

TEST(Utf8, IllFormedPiecesBecomeReplacementCharacters) {
  EXPECT_EQ(to_valid_utf8("plain"), "plain");
  EXPECT_EQ(to_valid_utf8("\xc3\xa4"), "\xc3\xa4");
  EXPECT_EQ(to_valid_utf8("a\xff"
                          "b"),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(to_valid_utf8("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");                  // overlong
  EXPECT_EQ(to_valid_utf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogate
  EXPECT_EQ(to_valid_utf8("\xe2\x82"), "\xef\xbf\xbd");  // truncated: one maximal subpart
  EXPECT_TRUE(is_valid_utf8("\xef\xbf\xbd"));
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
}

TEST(Utf8, Utf16RoundTripAndLoneSurrogates) {
  const std::string text = "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf8_to_utf16("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xef\xbf\xbd");
}

TEST(CaseFold, FullFoldingAndSimpleLowerCasing) {
  EXPECT_EQ(case_fold("Stra\xc3\x9f"
                      "e"),
            "strasse");
  EXPECT_EQ(case_fold("\xc3\x84rger"), "\xc3\xa4rger");
  EXPECT_EQ(case_fold("\xe2\x84\xaa"), "k");  // Kelvin sign
  EXPECT_EQ(case_fold("ABC-xyz"), "abc-xyz");
  EXPECT_EQ(simple_lower("STRA\xc3\x9f"
                         "E"),
            "stra\xc3\x9f"
            "e");
  EXPECT_EQ(simple_lower("\xc4\xb0"), "i");  // capital I with dot: one letter
  EXPECT_TRUE(folds_to_ascii("INSTALLATION-ID.txt", "installation-id.txt"));
  EXPECT_TRUE(folds_to_ascii("in\xc5\xbftallation-id.txt", "installation-id.txt"));
  EXPECT_FALSE(folds_to_ascii("installation-id.txt.bak", "installation-id.txt"));
  EXPECT_FALSE(folds_to_ascii("installation_id.txt", "installation-id.txt"));
  // Foldings of more than one letter, and letters whose folding is not ASCII.
  EXPECT_TRUE(
      folds_to_ascii("IN\xef\xac\x86"
                     "ALLATION-ID.TXT",
                     "installation-id.txt"));  // st
  EXPECT_FALSE(folds_to_ascii("installation-id.tx\xef\xac\x86", "installation-id.txt"));
  EXPECT_FALSE(folds_to_ascii("\xc4\xb0nstallation-id.txt", "installation-id.txt"));  // I with dot
  EXPECT_FALSE(folds_to_ascii("\xc4\xb1nstallation-id.txt", "installation-id.txt"));  // dotless i
  EXPECT_FALSE(folds_to_ascii("installation-id.tx", "installation-id.txt"));
  EXPECT_FALSE(folds_to_ascii("", "installation-id.txt"));
  // Ill-formed bytes: a cut sequence where a long s would stand, a stray byte at either end.
  EXPECT_FALSE(folds_to_ascii("in\xc5tallation-id.txt", "installation-id.txt"));
  EXPECT_FALSE(folds_to_ascii("\xffinstallation-id.txt", "installation-id.txt"));
  EXPECT_FALSE(folds_to_ascii("installation-id.txt\x80", "installation-id.txt"));
}

// The one-pass test agrees with folding the whole name, on names built to trip it.
TEST(CaseFold, FoldsToAsciiAgreesWithFoldingTheWholeName) {
  const std::string folded = "installation-id.txt";
  const char* names[] = {"installation-id.txt",
                         "INSTALLATION-ID.TXT",
                         "Installation-Id.Txt",
                         "in\xc5\xbftallation-id.txt",  // long s
                         "inst\xe2\x84\xaa"
                         "allation-id.txt",  // Kelvin sign: folds to a letter that is not there
                         "IN\xef\xac\x85"
                         "ALLATION-ID.TXT",  // long s t ligature
                         "in\xef\xac\x86"
                         "allation-id.tx",  // st ligature, one letter short
                         "\xc3\x9f",
                         "install\xc3\xa4tion-id.txt",
                         "installation-id.txt\xcc\x87",
                         "i",
                         "installation-id.txtt",
                         "installation-id.tx\xff"};
  for (const std::string_view name : names) {
    EXPECT_EQ(folds_to_ascii(name, folded), case_fold(name) == folded) << name;
  }
}

// A name as Windows lists it gets the answer of its UTF-8 form, code unit by code unit: letters
// beyond ASCII that fold into it, surrogate pairs, and unpaired surrogates, which the UTF-8 form
// holds as U+FFFD.
TEST(CaseFold, Utf16NamesAnswerAsTheirUtf8Form) {
  struct Case {
    std::u16string name;
    std::string_view folded;
    bool matches;
  };
  const Case cases[] = {
      {u"installation-id.txt", "installation-id.txt", true},
      {u"INSTALLATION-ID.TXT", "installation-id.txt", true},
      {u"in\u017Ftallation-id.txt", "installation-id.txt", true},  // long s
      {u"IN\uFB05ALLATION-ID.TXT", "installation-id.txt", true},   // long s t ligature
      {u"\u212Aey.txt", "key.txt", true},                          // Kelvin sign
      {u"\u212Aey.txt", "installation-id.txt", false},
      {u"in\uFB06allation-id.tx", "installation-id.txt", false},
      {u"\u0130nstallation-id.txt", "installation-id.txt", false},  // I with dot: i and a mark
      {u"\u0131nstallation-id.txt", "installation-id.txt", false},  // dotless i
      {u"\uFF29nstallation-id.txt", "installation-id.txt", false},  // full-width I
      {u"installation-id.txt\u0307", "installation-id.txt", false},
      {u"\U00010400nstallation-id.txt", "installation-id.txt", false},  // folds, not to ASCII
      {std::u16string(1, char16_t{0xD800}) + u"installation-id.txt", "installation-id.txt", false},
      {u"installation-id.txt" + std::u16string(1, char16_t{0xDC00}), "installation-id.txt", false},
      {u"installation-id.tx", "installation-id.txt", false},
      {u"installation-id.txtt", "installation-id.txt", false},
      {u"", "installation-id.txt", false},
  };
  for (const Case& c : cases) {
    const std::wstring wide(c.name.begin(), c.name.end());
    const std::string utf8 = utf16_to_utf8(c.name);
    EXPECT_EQ(folds_to_ascii(wide, c.folded), c.matches) << utf8;
    EXPECT_EQ(folds_to_ascii(utf8, c.folded), c.matches) << utf8;
  }
}

TEST(WindowsPath, Split) {
  struct Case {
    const char* path;
    const char* anchor;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Foo\\", "C:\\", {"Program Files", "Foo"}},
      {"c:/a//b", "c:\\", {"a", "b"}},
      {"C:a", "C:", {"a"}},
      {"\\\\server\\share\\x", "\\\\server\\share\\", {"x"}},
      {"//server/share", "\\\\server\\share\\", {}},
      {"\\a\\b", "\\", {"a", "b"}},
      {"rel\\.\\x", "", {"rel", ".", "x"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    const WindowsPathParts parts = split_windows_path(c.path);
    EXPECT_EQ(parts.anchor, c.anchor) << c.path;
    EXPECT_EQ(parts.names, c.names) << c.path;
  }
}

TEST(WindowsPath, NormalizeKeepsLetterCase) {
  EXPECT_EQ(normalize_windows_path("C:/Foo/./../Bar//"), "C:\\Bar");
  EXPECT_EQ(normalize_windows_path("\\\\?\\C:\\A\\..\\"), "\\\\?\\C:\\A\\..\\");
}

TEST(WhiteSpace, TheTwentyNineCharactersAndNoOthers) {
  std::size_t count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    count += is_white_space(c) ? 1U : 0U;
  }
  EXPECT_EQ(count, 29U);
  EXPECT_TRUE(is_white_space(0x1C));
  EXPECT_TRUE(is_white_space(0x1680));
  EXPECT_TRUE(is_white_space(0x205F));
  EXPECT_FALSE(is_white_space(0x180E));  // Mongolian vowel separator
  EXPECT_FALSE(is_white_space(0x200B));  // zero-width space
  EXPECT_FALSE(is_white_space(0xFEFF));
}

TEST(WhiteSpace, TrimsBothEndsOnly) {
  EXPECT_EQ(trim_white_space("\t\u3000 a \u00A0b\u2029\x1f"), "a \u00A0b");
  EXPECT_EQ(trim_white_space(" \u0085 "), "");
  EXPECT_EQ(trim_white_space(" \xff "), "\xff");  // an ill-formed byte is no white space
  EXPECT_EQ(trim_white_space(""), "");
}

}  // namespace
}  // namespace tessaroll::text
