#include "app/tessaroll_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <exception>

#include "app/desktop.h"
#include "app/listing_table.h"
#include "app/save_listing.h"
#include "app/web_addresses.h"
#include "common/version.h"
#include "discovery/listing_completion.h"
#include "inventory/scan.h"
#include "platform/path_text.h"

namespace tessaroll {

namespace {

const QString PICKER_TITLE = QStringLiteral("Lokalen Suchordner wählen");

// The system's busy cursor for as long as a listing runs.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

QPushButton* make_button(const char* text, const char* object_name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(object_name));
  button->setAutoDefault(false);
  return button;
}

QString to_qstring(const std::filesystem::path& path) {
  return QString::fromStdString(platform::path_to_utf8(path));
}

// The picked folder exactly as the picker names it. On Windows the UTF-16 name goes into the path
// unchanged, even one with an unpaired surrogate, which a detour through UTF-8 would alter.
// Elsewhere names are UTF-8; a wide string would be converted by the "C" locale, which refuses
// everything beyond ASCII.
std::filesystem::path to_path(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return platform::utf8_to_path(text.toStdString());
#endif
}

}  // namespace

TessarollApp::TessarollApp(QWidget* root_window, Desktop& desktop_services,
                           const platform::Clock& clock_source, platform::Registry& registry_source)
    : root(root_window), desktop(desktop_services), clock(clock_source), registry(registry_source) {
  root->setWindowTitle(QStringLiteral("Tessaroll"));

  const QIcon icon(QCoreApplication::applicationDirPath() +
                   QStringLiteral("/assets/tessaroll.ico"));
  if (!icon.availableSizes().isEmpty()) {
    QApplication::setWindowIcon(icon);
    root->setWindowIcon(icon);
  }

  root->setMinimumSize(760, 480);
  default_roots = default_scan_roots();
  _build();
  scan();
  // Setting the minimum size counts as an explicit size for Qt, so give the window the size
  // that its contents ask for (never below the minimum), as far as the screen allows.
  QSize size = root->sizeHint().expandedTo(root->minimumSize());
  if (const QScreen* screen = root->screen()) {
    size = size.boundedTo(screen->availableSize()).expandedTo(root->minimumSize());
  }
  root->resize(size);
}

void TessarollApp::_build() {
  auto* outer = new QVBoxLayout(root);
  outer->setContentsMargins(14, 14, 14, 14);
  outer->setSpacing(0);

  // Header: the symbol, then the title and the line about the program.
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* symbol = new QLabel(QStringLiteral("\u25C7"), root);
  symbol->setObjectName(QStringLiteral("symbolLabel"));
  QFont symbol_font(QStringLiteral("Segoe UI Symbol"));
  symbol_font.setPointSize(30);
  symbol->setFont(symbol_font);
  symbol->setStyleSheet(QStringLiteral("color: #12647c;"));
  header->addWidget(symbol, 0, Qt::AlignVCenter);

  auto* title_block = new QVBoxLayout;
  title_block->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Tessaroll"), root);
  title->setObjectName(QStringLiteral("titleLabel"));
  QFont title_font(QStringLiteral("Segoe UI"));
  title_font.setPointSize(16);
  title_font.setBold(true);
  title->setFont(title_font);
  auto* subtitle = new QLabel(
      QStringLiteral("Version %1 \u00B7 Erstellt eine freiwillig weitergebbare Liste lokaler "
                     "Installationskennungen. Kein Versand der Kennungen.")
          .arg(QString::fromUtf8(VERSION.data(), static_cast<qsizetype>(VERSION.size()))),
      root);
  subtitle->setObjectName(QStringLiteral("subtitleLabel"));
  subtitle->setWordWrap(true);
  // The text wraps at a line width of 680 pixels. A fixed height for that width keeps the
  // header band from being squeezed, since Qt's top-level layouts ignore height-for-width.
  subtitle->setFixedWidth(680);
  subtitle->setFixedHeight(subtitle->heightForWidth(680));
  title_block->addWidget(title, 0, Qt::AlignLeft);
  title_block->addWidget(subtitle, 0, Qt::AlignLeft);
  header->addLayout(title_block, 1);
  outer->addLayout(header);

  // Search folders.
  outer->addSpacing(12);
  auto* group = new QGroupBox(QStringLiteral("Lokale Suchordner"), root);
  group->setObjectName(QStringLiteral("searchFolderGroupBox"));
  auto* group_row = new QHBoxLayout(group);
  group_row->setContentsMargins(8, 8, 8, 8);
  group_row->setSpacing(8);
  auto* root_field = new QLineEdit(group);
  root_field->setObjectName(QStringLiteral("rootLineEdit"));
  root_field->setReadOnly(true);
  root_var.bind([root_field](const QString& text) { root_field->setText(text); });
  auto* choose_button = make_button("Ordner wählen", "chooseRootButton", group);
  auto* scan_button = make_button("Scannen", "scanButton", group);
  group_row->addWidget(root_field, 1);
  group_row->addWidget(choose_button);
  group_row->addWidget(scan_button);
  outer->addWidget(group);
  outer->addSpacing(8);

  // The listing.
  table = new ListingTable(root);
  outer->addWidget(table, 1);

  // Save and link buttons, the status line at the right end.
  outer->addSpacing(8);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  auto* csv_button = make_button("CSV speichern", "csvButton", root);
  auto* json_button = make_button("JSON speichern", "jsonButton", root);
  auto* product_button = make_button("Update und Download", "productPageButton", root);
  auto* report_button = make_button("Fehlerbericht", "reportButton", root);
  auto* status = new QLabel(root);
  status->setObjectName(QStringLiteral("statusLabel"));
  status->setWordWrap(false);
  status_var.bind([status](const QString& text) { status->setText(text); });
  bottom->addWidget(csv_button);
  bottom->addSpacing(8);
  bottom->addWidget(json_button);
  bottom->addSpacing(20);
  bottom->addWidget(product_button);
  bottom->addSpacing(8);
  bottom->addWidget(report_button);
  bottom->addStretch(1);
  bottom->addWidget(status);
  outer->addLayout(bottom);

  QObject::connect(choose_button, &QPushButton::clicked, root, [this] { choose_root(); });
  QObject::connect(scan_button, &QPushButton::clicked, root, [this] { scan(); });
  QObject::connect(csv_button, &QPushButton::clicked, root, [this] { export_rows("csv"); });
  QObject::connect(json_button, &QPushButton::clicked, root, [this] { export_rows("json"); });
  QObject::connect(product_button, &QPushButton::clicked, root, [this] { open_product_page(); });
  QObject::connect(report_button, &QPushButton::clicked, root, [this] { report_problem(); });
}

void TessarollApp::choose_root() {
  const std::filesystem::path initial =
      selected_root ? *selected_root
                    : (default_roots.empty() ? std::filesystem::path() : default_roots.front());
  const std::optional<QString> picked =
      desktop.choose_folder(root, PICKER_TITLE, to_qstring(initial));
  if (!picked) {
    return;
  }
  selected_root = to_path(*picked);
  root_var.set(QDir::toNativeSeparators(*picked));
  scan();
}

void TessarollApp::scan() {
  const BusyCursor busy;
  const std::vector<std::filesystem::path> roots =
      selected_root ? std::vector<std::filesystem::path>{*selected_root} : default_roots;
  try {
    rows = scan_installation_roots(roots);
    // Only a listing of the default roots finds installed products and writes ID files.
    if (!selected_root) {
      complete_listing(rows, roots, registry);
    }
  } catch (const std::exception&) {
    // A failure that escapes the listing keeps the rows that it had reached (the last complete
    // scan), and the window stays usable.
  }

  table->show_rows(rows);

  std::size_t valid_count = 0;
  for (const InstallationIdRow& row : rows) {
    if (!row.installation_id().empty()) {
      ++valid_count;
    }
  }
  const std::size_t missing_count = rows.size() - valid_count;
  const QString missing_hint =
      missing_count > 0
          ? QStringLiteral(", %1 installierte Software ohne Kennung").arg(missing_count)
          : QString();
  const QString root_hint = selected_root
                                ? QStringLiteral("eigenem Ordner")
                                : QStringLiteral("Benutzer-Apps und VelmoraSoftware-Pfaden");
  status_var.set(QStringLiteral("%1 gültige Kennung(en)%2 in %3. Keine Kennungen werden versendet.")
                     .arg(valid_count)
                     .arg(missing_hint, root_hint));
}

void TessarollApp::open_product_page() {
  desktop.open_url(QString::fromStdString(PRODUCT_URL));
}

void TessarollApp::report_problem() {
  desktop.open_url(QString::fromStdString(REPORT_URL));
}

void TessarollApp::export_rows(std::string_view kind) {
  save_listing(root, desktop, clock, rows, kind, status_var);
}

}  // namespace tessaroll
