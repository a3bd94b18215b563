#include "discovery/product_identity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace tessaroll {
namespace {

struct TextCase {
  std::string value;
  std::string expected;
};

struct FolderCase {
  std::string name;
  std::string location;
  std::string expected;
};

// The program's 29 white-space characters.
const std::vector<char32_t> WHITE_SPACE = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
    0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

std::string utf8(char32_t c) {
  std::string out;
  text::append_utf8(out, c);
  return out;
}

TEST(NormalizeProductName, FoldsThenKeepsAsciiLettersAndDigits) {
  const std::vector<TextCase> cases = {
      {"Nordlicht Kartei 2", "nordlichtkartei2"},
      {"Foo-Bar. Baz_1 (x64)!", "foobarbaz1x64"},
      {"Straße", "strasse"},              // ß folds to ss, which stays
      {"Übersicht Café", "bersichtcaf"},  // ü and é vanish
      {"Кириллица", ""},                  // other scripts vanish
      {"ＦＯＯ１", ""},                   // full-width letters fold to full-width ones
      {"\u212Aelvin", "kelvin"},          // Kelvin sign
      {"Ma\u017Fe", "mase"},              // long s
      {"\uFB01le", "file"},               // ligature fi
      {"\u0130D", "id"},                  // capital I with dot above
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(normalize_product_name(c.value), c.expected) << c.value;
  }
}

TEST(StripDisplayVersion, RemovesTheLongestVersionTailThenTrims) {
  const std::vector<TextCase> cases = {
      {"Foo Viewer 2.1.0", "Foo Viewer"},
      {"Foo Viewer Version 2.1 (x64)", "Foo Viewer"},
      {"Foo Viewer VERSION 3.0", "Foo Viewer"},
      {"Foo Viewer 2.1 beta", "Foo Viewer 2.1 beta"},
      {"Foo Viewer 7", "Foo Viewer 7"},                      // one group of digits only
      {"Foo Viewer v2.1", "Foo Viewer v2.1"},                // "v" is not the word "version"
      {"Foo-Viewer-2.1", "Foo-Viewer-2.1"},                  // no white space before the number
      {"Foo Viewer 2.1 (a) (b)", "Foo Viewer 2.1 (a) (b)"},  // two remarks
      {"Foo 1.2 3.4", "Foo 1.2"},
      {"Foo Version 1.2 Version 1.3", "Foo Version 1.2"},
      {"2.1.0", "2.1.0"},  // no white space before the number
      // The further rules of the expression.
      {"Foo\u00A02.1", "Foo"},                     // no-break space
      {"Foo \u0661.\u0662\u0663", "Foo"},          // Arabic-Indic digits
      {"Foo \uFF11.\uFF12", "Foo"},                // full-width digits are decimal digits
      {"Foo \u00B2.\u00B3", "Foo \u00B2.\u00B3"},  // superscripts are not
      {"Foo verſion 1.2", "Foo"},                  // simple case folding: long s is s
      {"Foo Version1.2", "Foo Version1.2"},        // "version" needs white space after it
      {"Foo 1..2", "Foo 1..2"},                    // single dots only
      {"Foo 1.2.", "Foo 1.2."},
      {"Foo 1.2(x64)", "Foo 1.2(x64)"},        // white space before the remark
      {"Foo 1.2 (x64", "Foo 1.2 (x64"},        // the remark must close
      {"Foo 1.2 (a (b)", "Foo"},               // "(" may stand inside a remark
      {"Foo 1.2 \t(64-Bit)\u3000 \n", "Foo"},  // white space around the remark
      {"Foo\u200B1.2", "Foo\u200B1.2"},        // zero-width space is no white space
      {" 2.1", ""},                            // the whole text can be a suffix
      {"\t Foo Viewer \u3000", "Foo Viewer"},  // no suffix: only trimmed
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(strip_display_version(c.value), c.expected) << c.value;
  }
}

TEST(StripDisplayVersion, EveryWhiteSpaceCharacterCountsAndOnlyThose) {
  for (const char32_t c : WHITE_SPACE) {
    EXPECT_EQ(strip_display_version("Foo" + utf8(c) + "1.2" + utf8(c)), "Foo")
        << std::hex << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : {char32_t{0x08}, char32_t{0x180E}, char32_t{0x200B}, char32_t{0xFEFF}}) {
    const std::string value = "Foo" + utf8(c) + "1.2";
    EXPECT_EQ(strip_display_version(value), value) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(StripDisplayVersion, IsNotIdempotent) {
  EXPECT_EQ(strip_display_version("Foo 1.2 3.4"), "Foo 1.2");
  EXPECT_EQ(strip_display_version(strip_display_version("Foo 1.2 3.4")), "Foo");
}

TEST(NormalizedLocation, NormalisesWindowsPathsAsTextThenLowerCases) {
  const std::vector<TextCase> cases = {
      {R"(C:\Program Files\Velmora Software\Foo\)", R"(c:\program files\velmora software\foo)"},
      {"C:/Users/me//AppData/Local/./Programs/VelmoraSoftware/Bar/bin/..",
       R"(c:\users\me\appdata\local\programs\velmorasoftware\bar)"},
      {R"(\\Server\Apps\Foo\)", R"(\\server\apps\foo)"},
      {R"(C:\..\Foo)", R"(c:\foo)"},
      {"Windows-Deinstallationsliste", "windows-deinstallationsliste"},
      {"", ""},
      {" \t\u00A0\u3000", ""},
      // The further rules.
      {"\u3000 C:\\Foo \t", R"(c:\foo)"},  // trimmed first
      {R"(C:\)", R"(c:\)"},                // the root keeps its separator
      {R"(C:\Foo\..)", R"(c:\)"},
      {"C:", "c:"},  // a drive without its root stays so
      {R"(C:Foo\..\..\Bar)", R"(c:..\bar)"},
      {R"(\Foo\..\..\Bar)", R"(\bar)"},         // ".." directly after a root is dropped alone
      {R"(..\Foo\.\)", R"(..\foo)"},            // relative paths stay relative
      {R"(Foo\..\..\..\Bar)", R"(..\..\bar)"},  // ".." after ".." stays
      {R"(Foo\..)", "."},                       // nothing left
      {"./", "."},
      {R"(\\\Server\\Apps\\\Foo)", R"(\\server\apps\foo)"},
      {"//Server/Apps", R"(\\server\apps\)"},              // a share always has its root
      {R"(\\)", R"(\)"},                                   // no server: a plain root
      {R"(%ProgramFiles%\Foo)", R"(%programfiles%\foo)"},  // nothing is expanded
      {R"(C:\STRASSE\Straße)", R"(c:\strasse\straße)"},    // lower-casing, not folding
      {"C:\\\u0130\u00C4", "c:\\i\u00E4"},                 // one letter for one letter
      {R"(\\?\C:\Foo\..\Bar\)", R"(\\?\c:\foo\..\bar\)"},  // device paths are taken as written
      {R"(\\.\PhysicalDrive0\.)", R"(\\.\physicaldrive0\.)"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(normalized_location(c.value), c.expected) << c.value;
  }
}

TEST(NormalizedLocation, TrailingSeparatorLetterCaseAndSlashKindDoNotMatter) {
  const std::string expected = R"(c:\program files\foo)";
  for (const std::string value : {R"(C:\Program Files\Foo)", R"(C:\Program Files\Foo\)",
                                  "c:/PROGRAM FILES/foo/", R"(C:\\Program Files//Foo\\)"}) {
    EXPECT_EQ(normalized_location(value), expected) << value;
  }
}

TEST(CanonicalProductFolder, FromTheMakerFolderOrTheDisplayName) {
  const std::vector<FolderCase> cases = {
      // Below a maker folder the last folder name decides, in lower case.
      {"Anything 1.0", R"(C:\Users\me\AppData\Local\Programs\VelmoraSoftware\Foo Bar)", "foo bar"},
      {"Foo", R"(C:\Program Files\Velmora Software\Foo\bin)", "bin"},
      {"Foo", R"(D:\Velmora Software)", "velmora software"},
      {"Foo", "D:/VELMORASOFTWARE/Tool/", "tool"},
      {"Foo", R"(\\Server\Apps\VelmoraSoftware\Tool 2.0)", "tool 2.0"},  // no version stripped
      // A maker folder counts only as a whole folder name.
      {"Foo Tool 1.0", R"(D:\VelmoraSoftwareTools\Foo)", "Foo Tool"},
      {"Foo Tool 1.0", R"(D:\Velmora Software Tools\Foo)", "Foo Tool"},
      // Otherwise the display name without its version.
      {"Foo Viewer Version 2.1 (x64)", R"(D:\Tools\Foo)", "Foo Viewer"},
      {"Foo 1.2", "Windows-Deinstallationsliste", "Foo"},
      {"Foo 1.2", " \t ", "Foo"},  // a blank location falls back to the display name
      // Replaced characters, then spaces and full stops trimmed from both ends.
      {"Foo: Bar?", "", "Foo- Bar-"},
      {"A<b>c:d\"e/f\\g|h?i*j", "", "A-b-c-d-e-f-g-h-i-j"},
      {"..Foo. .", "", "Foo"},
      {"Foo\u00A0.", "", "Foo\u00A0"},  // other white space stays at this step
      {"Foo\x01"
       "Bar",
       "",
       "Foo\x01"
       "Bar"},  // control characters stay
      // The alias table, in both branches.
      {"QSL Dock Guard 1.4.2", R"(D:\Tools\QSL)", "QSLDockGuard"},
      {"Nordlicht Kartei 2.1", R"(D:\Apps)", "NordlichtKartei"},
      {"Foo", R"(C:\Users\me\AppData\Local\VelmoraSoftware\Nordlicht Kartei)", "NordlichtKartei"},
      {"Lokale Ubersicht der Flurkarten", "", "FlurkartenUebersicht"},
      {"Lokale Uebersicht der Flurkarten", "", "FlurkartenUebersicht"},
      {"Lokale Übersicht der Flurkarten 3.0", "", "FlurkartenUebersicht"},
      // Nothing left.
      {"", "", "Unbekanntes-Produkt"},
      {". . .", R"(D:\Tools)", "Unbekanntes-Produkt"},
      {"", "Windows-Deinstallationsliste", "Unbekanntes-Produkt"},
      {"Foo", R"(\\Server\VelmoraSoftware\.)", "Foo"},  // a share name is part of the anchor
      // Other scripts stay.
      {"Картотека", "", "Картотека"},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(canonical_product_folder(c.name, c.location), c.expected)
        << c.name << " | " << c.location;
  }
}

TEST(ProductIdentity, IsTheNormalisedCanonicalFolderName) {
  EXPECT_EQ(product_identity("X", R"(C:\Users\me\AppData\Local\Programs\VelmoraSoftware\Foo Bar)"),
            "foobar");
  EXPECT_EQ(product_identity("Nordlicht Kartei 2.1", ""), "nordlichtkartei");
  EXPECT_EQ(product_identity("Картотека", ""), "");
  EXPECT_EQ(product_identity("", ""), "unbekanntesprodukt");
  // Derived from the raw name it can differ from one derived from the cleaned name.
  EXPECT_EQ(product_identity("Foo 1.2 3.4", ""), "foo12");
  EXPECT_EQ(product_identity(strip_display_version("Foo 1.2 3.4"), ""), "foo");
}

}  // namespace
}  // namespace tessaroll
