#include "app/tessaroll_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/decorative_label.h"
#include "app/desktop.h"
#include "app/listing_table.h"
#include "app/read_only_field.h"
#include "app/save_listing.h"
#include "app/status_label.h"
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

// For screen readers: the name says what the widget is, the description what it is for. A
// button's name is its label, so that what is read out matches what is seen.
void describe(QWidget* widget, const QString& name, const QString& description) {
  widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

QPushButton* make_button(const char* text, const char* object_name, const char* description,
                         QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(object_name));
  button->setAutoDefault(false);
  describe(button, button->text(), QString::fromUtf8(description));
  return button;
}

QString to_qstring(const platform::Path& path) {
  return QString::fromStdString(platform::path_to_utf8(path));
}

// The picked folder exactly as the picker names it: on Windows a name with an unpaired surrogate
// stays that name, which a detour through UTF-8 would alter.
platform::Path to_path(const QString& text) {
  return platform::utf16_to_path(text.toStdU16String());
}

// Sets the program's icon (assets/tessaroll.ico beside the program, when there is one) on
// `window` and the application once `window` has been painted for the first time. The .ico holds
// PNG images, and Qt decodes each by asking every image-format plugin it has (loading them and
// libjpeg), which would hold up the window's first sight by several milliseconds.
class IconAfterFirstPaint final : public QObject {
 public:
  explicit IconAfterFirstPaint(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Paint) {
      window_.removeEventFilter(this);
      // After the paint has reached the screen, which the current event still leads to.
      QTimer::singleShot(0, this, [this] {
        const QIcon icon(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/assets/tessaroll.ico"));
        if (!icon.availableSizes().isEmpty()) {
          QApplication::setWindowIcon(icon);
          window_.setWindowIcon(icon);
        }
        deleteLater();
      });
    }
    return false;
  }

 private:
  QWidget& window_;
};

void set_icon_after_first_paint(QWidget& window) {
  new IconAfterFirstPaint(window);
}

}  // namespace

TessarollApp::TessarollApp(QWidget* root_window, Desktop& desktop_services,
                           const platform::Clock& clock_source, platform::Registry& registry_source)
    : root_(root_window),
      desktop_(desktop_services),
      clock_(clock_source),
      registry_(registry_source) {
  root_->setWindowTitle(QStringLiteral("Tessaroll"));

  set_icon_after_first_paint(*root_);

  root_->setMinimumSize(760, 480);
  default_roots_ = default_scan_roots();
  build();
  scan();
  // Setting the minimum size counts as an explicit size for Qt, so give the window the size
  // that its contents ask for (never below the minimum), as far as the screen allows.
  QSize size = root_->sizeHint().expandedTo(root_->minimumSize());
  if (const QScreen* screen = root_->screen()) {
    size = size.boundedTo(screen->availableSize()).expandedTo(root_->minimumSize());
  }
  root_->resize(size);
}

TessarollApp::~TessarollApp() {
  // The table stays in the top-level window after this object is gone; it must not read the
  // rows any more.
  if (table_) {
    table_->release_rows();
  }
}

void TessarollApp::build() {
  auto* outer = new QVBoxLayout(root_);
  outer->setContentsMargins(14, 14, 14, 14);
  outer->setSpacing(0);

  // Header: the symbol, then the title and the line about the program.
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* symbol = new DecorativeLabel(QStringLiteral("\u25C7"), root_);
  symbol->setObjectName(QStringLiteral("symbolLabel"));
  QFont symbol_font(QStringLiteral("Segoe UI Symbol"));
  symbol_font.setPointSize(30);
  symbol->setFont(symbol_font);
  symbol->setStyleSheet(QStringLiteral("color: #12647c;"));
  header->addWidget(symbol, 0, Qt::AlignVCenter);

  auto* title_block = new QVBoxLayout;
  title_block->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Tessaroll"), root_);
  title->setObjectName(QStringLiteral("titleLabel"));
  QFont title_font(QStringLiteral("Segoe UI"));
  title_font.setPointSize(16);
  title_font.setBold(true);
  title->setFont(title_font);
  auto* subtitle = new QLabel(
      QStringLiteral("Version %1 \u00B7 Erstellt eine freiwillig weitergebbare Liste lokaler "
                     "Installationskennungen. Kein Versand der Kennungen.")
          .arg(QString::fromUtf8(VERSION.data(), static_cast<qsizetype>(VERSION.size()))),
      root_);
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
  auto* group = new QGroupBox(QStringLiteral("Lokale Suchordner"), root_);
  group->setObjectName(QStringLiteral("searchFolderGroupBox"));
  auto* group_row = new QHBoxLayout(group);
  group_row->setContentsMargins(8, 8, 8, 8);
  group_row->setSpacing(8);
  auto* root_field = new ReadOnlyField(group);
  root_field->setObjectName(QStringLiteral("rootLineEdit"));
  describe(root_field, QStringLiteral("Suchordner"),
           QStringLiteral("Die Ordner, in denen nach Installationskennungen gesucht wird"));
  root_var_.bind([root_field](const QString& text) { root_field->setText(text); });
  auto* choose_button =
      make_button("Ordner wählen", "chooseRootButton",
                  "Einen eigenen Suchordner wählen und nur ihn durchsuchen", group);
  auto* scan_button = make_button("Scannen", "scanButton", "Die Suchordner neu durchsuchen", group);
  group_row->addWidget(root_field, 1);
  group_row->addWidget(choose_button);
  group_row->addWidget(scan_button);
  outer->addWidget(group);
  outer->addSpacing(8);

  // The listing.
  table_ = new ListingTable(root_);
  describe(table_, QStringLiteral("Gefundene Installationskennungen"),
           QStringLiteral("Tabelle mit Produkt, Format, Installationskennung und Fundort"));
  outer->addWidget(table_, 1);

  // Save and link buttons, the status line at the right end.
  outer->addSpacing(8);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  auto* csv_button =
      make_button("CSV speichern", "csvButton", "Die Liste als CSV-Datei speichern", root_);
  auto* json_button =
      make_button("JSON speichern", "jsonButton", "Die Liste als JSON-Datei speichern", root_);
  auto* product_button = make_button("Update und Download", "productPageButton",
                                     "Die Produktseite im Browser öffnen", root_);
  auto* report_button = make_button("Fehlerbericht", "reportButton",
                                    "Eine Mail an den Support im Mailprogramm öffnen", root_);
  auto* status = new StatusLabel(root_);
  status->setObjectName(QStringLiteral("statusLabel"));
  status_var_.bind([status](const QString& text) { status->show_text(text); });
  bottom->addWidget(csv_button);
  bottom->addSpacing(8);
  bottom->addWidget(json_button);
  bottom->addSpacing(20);
  bottom->addWidget(product_button);
  bottom->addSpacing(8);
  bottom->addWidget(report_button);
  // However long the status, it never touches the last button.
  bottom->addSpacing(8);
  bottom->addWidget(status, 1);
  outer->addLayout(bottom);

  QObject::connect(choose_button, &QPushButton::clicked, root_, [this] { choose_root(); });
  QObject::connect(scan_button, &QPushButton::clicked, root_, [this] { scan(); });
  QObject::connect(csv_button, &QPushButton::clicked, root_, [this] { export_rows("csv"); });
  QObject::connect(json_button, &QPushButton::clicked, root_, [this] { export_rows("json"); });
  QObject::connect(product_button, &QPushButton::clicked, root_, [this] { open_product_page(); });
  QObject::connect(report_button, &QPushButton::clicked, root_, [this] { report_problem(); });
}

void TessarollApp::choose_root() {
  const platform::Path initial =
      selected_root_ ? *selected_root_
                     : (default_roots_.empty() ? platform::Path() : default_roots_.front());
  const std::optional<QString> picked =
      desktop_.choose_folder(root_, PICKER_TITLE, to_qstring(initial));
  if (!picked) {
    return;
  }
  selected_root_ = to_path(*picked);
  root_var_.set(QDir::toNativeSeparators(*picked));
  scan();
}

void TessarollApp::scan() {
  const BusyCursor busy;
  const std::vector<platform::Path> roots =
      selected_root_ ? std::vector<platform::Path>{*selected_root_} : default_roots_;
  // The table reads `rows_` whenever it draws; it must not see them while they change.
  table_->release_rows();
  try {
    rows_ = scan_installation_roots(roots);
    // Only a listing of the default roots finds installed products and writes ID files.
    if (!selected_root_) {
      complete_listing(rows_, roots, registry_);
    }
  } catch (const std::runtime_error&) {
    // A failure of the system (a platform::FileError or the random source, both system_error)
    // or of ICU that escapes the listing keeps the rows that it had reached (the last complete
    // scan), and the window stays usable.
  }

  table_->show_rows(rows_);

  std::size_t valid_count = 0;
  for (const InstallationIdRow& row : rows_) {
    if (!row.installation_id().empty()) {
      ++valid_count;
    }
  }
  const std::size_t missing_count = rows_.size() - valid_count;
  const QString missing_hint =
      missing_count > 0
          ? QStringLiteral(", %1 installierte Software ohne Kennung").arg(missing_count)
          : QString();
  const QString root_hint = selected_root_
                                ? QStringLiteral("eigenem Ordner")
                                : QStringLiteral("Benutzer-Apps und VelmoraSoftware-Pfaden");
  status_var_.set(
      QStringLiteral("%1 gültige Kennung(en)%2 in %3. Keine Kennungen werden versendet.")
          .arg(valid_count)
          .arg(missing_hint, root_hint));
}

void TessarollApp::open_product_page() {
  desktop_.open_url(QString::fromStdString(PRODUCT_URL));
}

void TessarollApp::report_problem() {
  desktop_.open_url(QString::fromStdString(REPORT_URL));
}

void TessarollApp::export_rows(std::string_view kind) {
  save_listing(root_, desktop_, clock_, rows_, kind, status_var_);
}

}  // namespace tessaroll
