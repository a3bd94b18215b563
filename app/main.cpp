// Start-up: the program's own ID file first, then the top-level window and the main window.

#include <QApplication>
#include <QWidget>
#include <filesystem>

#include "app/desktop.h"
#include "app/error_text.h"
#include "app/tessaroll_app.h"
#include "inventory/id_file.h"
#include "inventory/known_folders.h"

namespace {

// Ensures the own ID file. On failure the start goes on, and the returned text tells the user
// which file could not be created and why.
QString ensure_own_id() {
  std::filesystem::path target;
  try {
    target = tessaroll::program_data_folder() / tessaroll::ID_FILE_NAME;
    tessaroll::ensure_own_installation_id();
    return {};
  } catch (const std::filesystem::filesystem_error& error) {
    const std::filesystem::path& where = target.empty() ? error.path1() : target;
    QString text =
        QStringLiteral("Die eigene Installationskennung konnte nicht angelegt werden.\n\n");
    if (!where.empty()) {
      text += QStringLiteral("Datei: %1\n").arg(tessaroll::display_path(where));
    }
    text += QStringLiteral("Grund: %1").arg(tessaroll::german_reason(error.code()));
    if (!error.path1().empty() && error.path1() != where) {
      text += QStringLiteral(" (%1)").arg(tessaroll::display_path(error.path1()));
    }
    text += QStringLiteral("\n\nTessaroll startet trotzdem.");
    return text;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The program takes no command-line arguments; Qt sees only the program's own name.
  int qt_argc = argc > 0 ? 1 : 0;
  QApplication application(qt_argc, argv);

  const QString id_error = ensure_own_id();

  QWidget root;
  tessaroll::QtDesktop desktop;
  if (!id_error.isEmpty()) {
    desktop.show_error(&root, QStringLiteral("Installationskennung"), id_error);
  }

  tessaroll::TessarollApp window(&root, desktop);
  root.show();
  return QApplication::exec();
}
