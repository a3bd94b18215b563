#include "app/error_text.h"

#include <QDir>

#include "platform/path_text.h"

namespace tessaroll {

QString german_reason(const std::error_code& error) {
  using std::errc;
  struct Reason {
    errc code;
    const char* text;
  };
  static const Reason REASONS[] = {
      {errc::permission_denied, "Zugriff verweigert"},
      {errc::operation_not_permitted, "Vorgang nicht erlaubt"},
      {errc::read_only_file_system, "Der Datenträger ist schreibgeschützt"},
      {errc::no_space_on_device, "Auf dem Datenträger ist kein Platz mehr frei"},
      {errc::not_a_directory, "Ein Teil des Pfades ist kein Ordner"},
      {errc::is_a_directory, "Am Ziel steht ein Ordner"},
      {errc::file_exists, "Am Ziel steht bereits etwas"},
      {errc::no_such_file_or_directory, "Der Ordner existiert nicht"},
      {errc::filename_too_long, "Der Pfad ist zu lang"},
      {errc::device_or_resource_busy, "Die Datei wird von einem anderen Programm verwendet"},
      {errc::io_error, "Ein-/Ausgabefehler des Datenträgers"},
      {errc::too_many_symbolic_link_levels, "Zu viele Verknüpfungsebenen"},
      {errc::invalid_argument, "Der Name ist ungültig"},
  };
  for (const Reason& reason : REASONS) {
    if (error == reason.code) {
      return QString::fromUtf8(reason.text);
    }
  }
  return QStringLiteral("Systemfehler %1: %2")
      .arg(error.value())
      .arg(QString::fromLocal8Bit(error.message()));
}

QString display_path(const platform::Path& path) {
  return QDir::toNativeSeparators(QString::fromStdString(platform::path_to_utf8(path)));
}

}  // namespace tessaroll
