#include "app/save_listing.h"

#include <QDir>
#include <QString>
#include <optional>
#include <string>

#include "app/desktop.h"
#include "app/error_text.h"
#include "export/csv_text.h"
#include "export/export_names.h"
#include "export/json_text.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "text/utf8.h"

namespace tessaroll {

namespace {

const QString PICKER_TITLE = QStringLiteral("UUID-Liste freiwillig speichern");
const QString FAILURE_TITLE = QStringLiteral("Speichern fehlgeschlagen");
const QString UNCHANGED =
    QStringLiteral("\n\nEine vorhandene Datei dieses Namens ist unverändert.");

// What the box says of the file at the chosen name after a failure: it speaks of an existing
// file only where there was one.
QString what_was_left(platform::TargetState target) {
  switch (target) {
    case platform::TargetState::Unchanged:
      break;
    case platform::TargetState::Absent:
      return QStringLiteral("\n\nEs wurde keine Datei dieses Namens angelegt.");
    case platform::TargetState::CutShort:
      // Where no new file could be put beside the old one, the old one was written directly.
      return QStringLiteral(
          "\n\nDie vorhandene Datei dieses Namens wurde direkt beschrieben und kann nun "
          "unvollständig sein.");
    case platform::TargetState::MadeShort:
      return QStringLiteral(
          "\n\nDie Datei dieses Namens wurde direkt angelegt und kann nun unvollständig sein.");
  }
  return UNCHANGED;
}

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The chosen name as a path. A name with an unpaired surrogate (possible in Windows names) has
// no UTF-8 form; converting it would put U+FFFD in its place and write to a different file
// than the one chosen, so such a name gets no path at all.
std::optional<platform::Path> exact_path(const QString& chosen) {
  if (!chosen.isValidUtf16()) {
    return std::nullopt;
  }
  return platform::utf8_to_path(chosen.toStdString());
}

void show_failure(QWidget* parent, Desktop& desktop, const QString& file, const QString& reason) {
  desktop.show_error(parent, FAILURE_TITLE,
                     QStringLiteral("Die Liste wurde nicht gespeichert.\n\nDatei: %1\nGrund: %2")
                         .arg(file, reason));
}

}  // namespace

void save_listing(QWidget* parent, Desktop& desktop, const platform::Clock& clock,
                  const std::vector<InstallationIdRow>& rows, std::string_view kind,
                  ObservableText& status) {
  if (rows.empty()) {
    desktop.show_information(parent, QStringLiteral("Keine Kennungen"),
                             QStringLiteral("Es gibt keine gültigen Kennungen zum Speichern."));
    return;
  }

  const list_export::Kind export_kind = list_export::kind_from_text(kind);
  const bool csv = export_kind == list_export::Kind::csv;
  SaveFileRequest request;
  request.title = PICKER_TITLE;
  request.default_suffix = csv ? QStringLiteral("csv") : QStringLiteral("json");
  request.initial_name = from_utf8(list_export::offered_file_name(export_kind, clock.local_now()));
  request.filter =
      csv ? QStringLiteral("CSV-Datei (*.csv)") : QStringLiteral("JSON-Datei (*.json)");
  const std::optional<QString> chosen = desktop.choose_save_file(parent, request);
  if (!chosen) {
    return;
  }

  const std::optional<platform::Path> target = exact_path(*chosen);
  if (!target) {
    // Shown with U+FFFD in place of each unpaired surrogate, as names are shown everywhere.
    show_failure(parent, desktop,
                 QDir::toNativeSeparators(
                     QString::fromStdString(text::utf16_to_utf8(chosen->toStdU16String()))),
                 QStringLiteral("Der Name enthält ein Zeichen, das sich nicht als Unicode "
                                "darstellen lässt. Bitte einen anderen Namen wählen."));
    return;
  }

  try {
    const std::string content =
        csv ? list_export::csv_text(rows) : list_export::json_text(rows, clock.local_now());
    platform::replace_file(*target, content);
  } catch (const platform::FileError& error) {
    show_failure(parent, desktop, display_path(*target),
                 german_reason(error) + what_was_left(error.target()));
    return;
  } catch (const std::system_error& error) {  // the random source that names the temporary file
    show_failure(parent, desktop, display_path(*target), german_reason(error) + UNCHANGED);
    return;
  }

  status.set(
      QStringLiteral("%1 Kennung(en) gespeichert: %2")
          .arg(rows.size())
          .arg(QString::fromStdString(platform::path_to_utf8(platform::file_name(*target)))));
  desktop.show_information(parent, QStringLiteral("Gespeichert"),
                           QStringLiteral("Die Liste wurde lokal gespeichert. Du entscheidest "
                                          "selbst, ob und wie du sie weitergibst."));
}

}  // namespace tessaroll
