// The main window: the current listing in a table, the search-folder choice, the save and link
// buttons and the status line. Builds its widgets inside the given top-level window, which it
// does not own, and makes the first listing before the constructor returns.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "app/listing_table.h"
#include "app/observable_text.h"
#include "inventory/installation_id_row.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/registry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tessaroll {

class Desktop;

class TessarollApp {
 public:
  // `clock` and `registry` are for tests; the program passes the system's.
  TessarollApp(QWidget* root, Desktop& desktop,
               const platform::Clock& clock = platform::system_clock(),
               platform::Registry& registry = platform::system_registry());
  ~TessarollApp();
  TessarollApp(const TessarollApp&) = delete;
  TessarollApp& operator=(const TessarollApp&) = delete;

  void choose_root();
  void scan();
  void open_product_page();
  void report_problem();
  // Saves `rows_` as CSV (kind "csv") or JSON (any other kind); `export` is a C++ keyword.
  void export_rows(std::string_view kind);

  const std::vector<InstallationIdRow>& listing() const noexcept { return rows_; }

 private:
  void build();

  QWidget* root_;
  Desktop& desktop_;
  const platform::Clock& clock_;
  platform::Registry& registry_;
  std::vector<InstallationIdRow> rows_;
  std::vector<platform::Path> default_roots_;
  std::optional<platform::Path> selected_root_;
  ObservableText root_var_{QStringLiteral("Standard: Benutzer-Apps und VelmoraSoftware-Pfade")};
  ObservableText status_var_{QStringLiteral("Bereit. Es werden keine Daten versendet.")};
  // Lives in `root_`, which may outlive this object.
  QPointer<ListingTable> table_;
};

}  // namespace tessaroll
