/*
 * Turns failures into German text for the user, and paths into the form the user knows. The
 * file-error overload gives a fixed phrase for each known kind; any other kind falls back to the
 * system-error overload, which shows the system's code number and message.
 */
#include "app/error_text.h"

#include <QDir>

#include "platform/path_text.h"

namespace tessaroll {

QString german_reason(const platform::FileError& error) {
  using Kind = platform::FileErrorKind;
  switch (error.kind()) {
    case Kind::NotFound:
      return QStringLiteral("Der Ordner existiert nicht");
    case Kind::AccessDenied:
      return QStringLiteral("Zugriff verweigert");
    case Kind::InUse:
      return QStringLiteral("Die Datei wird von einem anderen Programm verwendet");
    case Kind::Exists:
      return QStringLiteral("Am Ziel steht bereits etwas");
    case Kind::NotAFolder:
      return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    case Kind::DiskFull:
      return QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei");
    case Kind::NameTooLong:
      return QStringLiteral("Der Pfad ist zu lang");
    case Kind::InvalidName:
      return QStringLiteral("Der Name ist ungültig");
    case Kind::ReadOnly:
      return QStringLiteral("Der Datenträger ist schreibgeschützt");
    case Kind::NotAFile:
      return QStringLiteral("Das Ziel ist keine gewöhnliche Datei");
    case Kind::NoNewFiles:
      return QStringLiteral("In diesem Ordner lassen sich keine Dateien anlegen");
    case Kind::Other:
      break;
  }
  // The cast selects the std::system_error overload; without it, this call would pick this same
  // overload again and never end.
  return german_reason(static_cast<const std::system_error&>(error));
}

QString german_reason(const std::system_error& error) {
  return QStringLiteral("Systemfehler %1: %2")
      .arg(error.code().value())
      .arg(QString::fromLocal8Bit(error.code().message()));
}

QString display_path(const platform::Path& path) {
  // On Windows, for example, C:/data/x.csv is shown as C:\data\x.csv.
  return QDir::toNativeSeparators(QString::fromStdString(platform::path_to_utf8(path)));
}

}  // namespace tessaroll
