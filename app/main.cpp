// The program's entry: no command-line arguments, the start-up sequence, then the event loop
// until the user closes the window.

#include <QApplication>

#include "app/desktop.h"
#include "app/startup.h"
#include "app/toolkit_translations.h"
#include "network/fetch_on_demand.h"

int main(int argc, char** argv) {
  // The program takes no command-line arguments; Qt sees only the program's own name.
  int qt_argc = argc > 0 ? 1 : 0;
  QApplication application(qt_argc, argv);
  tessaroll::install_toolkit_translations();

  tessaroll::QtDesktop desktop;
  const tessaroll::StartedProgram program =
      tessaroll::start_program(desktop, tessaroll::network::fetch_on_demand());
  if (!program.window) {
    return 0;  // a refused start ends normally once its message has been closed
  }
  return QApplication::exec();
}
