// The CSV and JSON writers: what they write, a real CSV reader (libcsv) and a standard JSON
// parser (nlohmann/json) read back to the same rows.
#include <csv.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/csv_text.h"
#include "export/json_text.h"
#include "fuzz/fuzz_support.h"
#include "text/utf8.h"

using namespace tessaroll;

namespace {

using Record = std::vector<std::string>;

// Reads `text` back with libcsv. Each field is appended to `current`, and each record end moves
// `current` into `records`. The run fails if parsing stops before the last byte or if finishing
// reports an error.
std::vector<Record> read_csv(const std::string& text) {
  struct Reader {
    std::vector<Record> records;
    Record current;
  } reader;
  csv_parser parser;
  FUZZ_REQUIRE(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) == 0);
  // Blanks belong to the field (RFC 4180); libcsv would trim them by default.
  csv_set_space_func(&parser, [](unsigned char) { return 0; });
  // An empty field may arrive as a null pointer. Mapping it to empty text keeps it a field, so the
  // record still has four entries.
  const auto on_field = [](void* field, std::size_t size, void* data) {
    static_cast<Reader*>(data)->current.emplace_back(
        field == nullptr ? "" : std::string(static_cast<const char*>(field), size));
  };
  const auto on_record = [](int, void* data) {
    auto* r = static_cast<Reader*>(data);
    r->records.push_back(std::move(r->current));
    // A moved-from vector is left in an unspecified state, so it is cleared before the next
    // record.
    r->current.clear();
  };
  FUZZ_REQUIRE(csv_parse(&parser, text.data(), text.size(), on_field, on_record, &reader) ==
               text.size());
  FUZZ_REQUIRE(csv_fini(&parser, on_field, on_record, &reader) == 0);
  csv_free(&parser);
  return reader.records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each full group of four NUL-separated parts makes one row. Parts left over are ignored, so
  // nine parts give two rows.
  const std::vector<std::string_view> parts = fuzz::split_at_nul(fuzz::as_text(data, size));
  std::vector<InstallationIdRow> rows;
  // The CSV writer's header line is expected first.
  std::vector<Record> expected = {{"product", "installation_id", "format", "relative_path"}};
  for (std::size_t i = 0; i + 4 <= parts.size(); i += 4) {
    Record fields;
    for (std::size_t f = 0; f < 4; ++f) {
      fields.push_back(text::to_valid_utf8(parts[i + f]));
    }
    rows.emplace_back(fields[0], fields[1], fields[2], fields[3]);
    expected.push_back(fields);
  }

  const std::string csv = list_export::csv_text(rows);
  FUZZ_REQUIRE(text::is_valid_utf8(csv));
  FUZZ_REQUIRE(csv.ends_with("\r\n"));
  FUZZ_REQUIRE(read_csv(csv) == expected);

  // The time is fixed at a default CivilTime, since only structure and row texts are compared
  // here.
  const std::string json = list_export::json_text(rows, platform::CivilTime{});
  FUZZ_REQUIRE(json.ends_with("}\r\n"));
  // ordered_json keeps member order, so the key order of each object can be checked below. A parse
  // failure throws, which ends the run as a finding.
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json);
  FUZZ_REQUIRE(parsed.size() == 4);
  const auto& ids = parsed.at("installation_ids");
  FUZZ_REQUIRE(ids.size() == rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& object = ids.at(i);
    FUZZ_REQUIRE(object.size() == 4);
    const char* keys[] = {"product", "installation_id", "format", "relative_path"};
    std::size_t k = 0;
    for (const auto& [key, value] : object.items()) {
      FUZZ_REQUIRE(key == keys[k]);
      // `i + 1` skips the header record in `expected`.
      FUZZ_REQUIRE(value.get<std::string>() == expected[i + 1][k]);
      ++k;
    }
  }
  return 0;
}
