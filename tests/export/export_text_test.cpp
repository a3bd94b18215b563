/*
 * Pins the exact bytes of both export texts. csv_text writes a header line and then one CRLF-ended
 * line per InstallationIdRow, with each field passed through csv_field. json_text writes a fixed
 * layout: two-space indents and CRLF line ends, the format tag, created_at and notice, then the
 * rows, with each string passed through json_quoted. Both writers replace ill-formed UTF-8 with
 * U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/csv_text.h"
#include "export/json_text.h"

namespace tessaroll::list_export {
namespace {

const std::string V2_ID = "v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b";

// A comma and double quotes in a name, a Windows path, an umlaut, a control character (tab)
// and a product without an ID.
const std::vector<InstallationIdRow> TWO_ROWS = {
    {"Nordlicht \"Pro\", Kartei", V2_ID, "v2", "VelmoraSoftware\\Nordlicht\\installation-id.txt"},
    {"Größe\tWahn", "", "Kennung fehlt", "C:\\Program Files\\Größe Wahn"},
};

// Every line, the last one included, gets "\r\n", so each expected text ends in a line break as
// the exports do.
std::string with_crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\r\n";
  }
  return out;
}

TEST(CsvText, GoldenBytes) {
  // Only the first product needs quotes, because of its comma, and its inner quotes are doubled.
  // The tab in the second row is written raw, and the empty ID becomes nothing between two commas.
  EXPECT_EQ(csv_text(TWO_ROWS), with_crlf({
                                    "product,installation_id,format,relative_path",
                                    "\"Nordlicht \"\"Pro\"\", Kartei\"," + V2_ID +
                                        ",v2,VelmoraSoftware\\Nordlicht\\installation-id.txt",
                                    "Größe\tWahn,,Kennung fehlt,C:\\Program Files\\Größe Wahn",
                                }));
  // With no rows the CSV is the header line alone, still ending in CRLF.
  EXPECT_EQ(csv_text({}), "product,installation_id,format,relative_path\r\n");
}

TEST(CsvText, QuotesOnlyWhatMustBeQuoted) {
  const struct {
    std::string field;
    std::string written;
  } CASES[] = {
      {"", ""},
      {"plain", "plain"},
      {" padded ", " padded "},
      {"tab\there", "tab\there"},
      {"C:\\Jörg", "C:\\Jörg"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\rend", "\"line\rend\""},
      {"line\nend", "\"line\nend\""},
      {"\xff", "\xEF\xBF\xBD"},  // ill-formed UTF-8 never reaches the file
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(csv_field(c.field), c.written) << c.field;
  }
}

TEST(JsonText, TwoRowsLineByLine) {
  const platform::CivilTime created_at{2026, 8, 17, 9, 5, 7, 250000, 120};
  // The fraction 250000 is dropped and the 120-minute offset becomes "+02:00". The empty ID is
  // still written as "". Backslashes are doubled and the tab becomes \t. A comma follows every
  // member and object except the last one.
  EXPECT_EQ(json_text(TWO_ROWS, created_at),
            with_crlf({
                "{",
                "  \"format\": \"velmora-installation-id-export-v1\",",
                "  \"created_at\": \"2026-08-17T09:05:07+02:00\",",
                "  \"notice\": \"Vom Anwender freiwillig exportiert. Kein automatischer Versand "
                "durch dieses Werkzeug.\",",
                "  \"installation_ids\": [",
                "    {",
                "      \"product\": \"Nordlicht \\\"Pro\\\", Kartei\",",
                "      \"installation_id\": \"" + V2_ID + "\",",
                "      \"format\": \"v2\",",
                "      \"relative_path\": \"VelmoraSoftware\\\\Nordlicht\\\\installation-id.txt\"",
                "    },",
                "    {",
                "      \"product\": \"Größe\\tWahn\",",
                "      \"installation_id\": \"\",",
                "      \"format\": \"Kennung fehlt\",",
                "      \"relative_path\": \"C:\\\\Program Files\\\\Größe Wahn\"",
                "    }",
                "  ]",
                "}",
            }));
}

TEST(JsonText, NoRowsGiveAnEmptyArray) {
  const std::string text = json_text({}, platform::CivilTime{2026, 1, 2, 3, 4, 5, 0, 0});
  // With no rows the array is written as [] on its key's line, rather than opened and closed on
  // lines of their own.
  EXPECT_TRUE(text.ends_with(",\r\n  \"installation_ids\": []\r\n}\r\n")) << text;
}

TEST(JsonText, EscapesOnlyQuoteBackslashAndControls) {
  const struct {
    std::string text;
    std::string written;
  } CASES[] = {
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"C:\\x\\y", R"("C:\\x\\y")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x0b\x1b\x1f", 5), R"("\u0000\u0001\u000b\u001b\u001f")"},
      {"/ \x7f", "\"/ \x7f\""},
      {"Grüße ✓ 😀 \u2028", "\"Grüße ✓ 😀 \u2028\""},
      {"\xc3(", "\"\xEF\xBF\xBD(\""},  // ill-formed UTF-8 never reaches the file
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(json_quoted(c.text), c.written) << c.text;
  }
}

}  // namespace
}  // namespace tessaroll::list_export
