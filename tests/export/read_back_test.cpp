// Other programs must read what the export writes: Python's csv and json modules read both
// files back, and what they see must be the rows, field for field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/csv_text.h"
#include "export/export_names.h"
#include "export/json_text.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace tessaroll::list_export {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

#ifdef _WIN32

TEST(ReadBack, PythonReadsBothFilesAsTheRows) {
  GTEST_SKIP() << "python3 is a Linux program: under Wine a Windows program can start it but gets "
                  "no process to wait for and no exit code. The Linux run reads back the same "
                  "bytes (the texts are the same code); the Windows writes are compared byte "
                  "for byte with them in gui_tests";
}

#else

// The expected JSON is built from lists of such [key, value] pairs rather than from objects. That
// way, comparing it with what the script reports also pins the order of the members.
json pair(std::string_view key, json value) {
  json out = json::array();
  out.push_back(std::string(key));
  out.push_back(std::move(value));
  return out;
}

TEST(ReadBack, PythonReadsBothFilesAsTheRows) {
  // These rows carry what a reader is most likely to mangle. They include a comma and quotes, an
  // emoji and an empty ID. They also include a leading space, CRLF, a tab and control character
  // 0x01 inside one field, and a path with a comma, backslashes and quotes.
  const std::vector<InstallationIdRow> rows = {
      {"Nordlicht \"Pro\", Kartei", "v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b",
       "v2", "VelmoraSoftware\\Nordlicht\\installation-id.txt"},
      {"Größe Wahn 😀", "", "Kennung fehlt", "C:\\Program Files\\Größe Wahn"},
      {" Zeile\r\nzwei\t\x01", "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d", "UUID4 (legacy)",
       "a,b\\\"c\"\\installation-id.txt"},
  };
  // The -210-minute offset has to come back from the JSON file as "-03:30" in created_at.
  const platform::CivilTime created_at{2026, 8, 17, 9, 5, 7, 0, -210};

  const testing::TempFolder temp;
  const fs::path csv_file = temp.path() / "liste.csv";
  const fs::path json_file = temp.path() / "liste.json";
  const fs::path seen = temp.path() / "seen.json";
  // The texts go to disk unchanged, so the script reads exactly the bytes that csv_text and
  // json_text produce.
  platform::replace_file(csv_file, csv_text(rows));
  platform::replace_file(json_file, json_text(rows, created_at));

  // The script path comes from the build as a string literal joined by literal concatenation. Each
  // argument sits in single quotes for the shell. The script's standard output, redirected into
  // seen.json, carries what Python read.
  const std::string command = "python3 '" TESSAROLL_READ_BACK_SCRIPT "' '" + csv_file.string() +
                              "' '" + json_file.string() + "' > '" + seen.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0)
      << command << "\n(needs python3 on the PATH; scripts/test.sh installs it)";

  // The CSV reader yields each line as a list of strings: first the header, then each row's four
  // fields in column order.
  json expected_records = json::array();
  expected_records.push_back({"product", "installation_id", "format", "relative_path"});
  json expected_objects = json::array();
  for (const InstallationIdRow& row : rows) {
    expected_records.push_back(
        {row.product(), row.installation_id(), row.format(), row.relative_path()});
    json object = json::array();
    object.push_back(pair("product", row.product()));
    object.push_back(pair("installation_id", row.installation_id()));
    object.push_back(pair("format", row.format()));
    object.push_back(pair("relative_path", row.relative_path()));
    expected_objects.push_back(object);
  }
  json expected_document = json::array();
  // The top-level members in the order the file must hold them: format, created_at, notice,
  // installation_ids.
  expected_document.push_back(pair("format", "velmora-installation-id-export-v1"));
  expected_document.push_back(pair("created_at", "2026-08-17T09:05:07-03:30"));
  expected_document.push_back(pair("notice", std::string(JSON_NOTICE)));
  expected_document.push_back(pair("installation_ids", expected_objects));

  // The script reports one JSON object with a "csv" and a "json" member. at() throws if either is
  // missing, and that fails the test.
  const json read = json::parse(testing::read_file(seen));
  EXPECT_EQ(read.at("csv"), expected_records);
  EXPECT_EQ(read.at("json"), expected_document);
}

#endif

}  // namespace
}  // namespace tessaroll::list_export
