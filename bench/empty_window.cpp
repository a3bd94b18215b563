// The yardstick of the start benchmark: an empty Qt Widgets window of a given size, built
// against the same Qt as the program, shown as the program shows its window.
//
//   build/bench/bench/empty_window WIDTH HEIGHT

#include <QApplication>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 800;
  const int height = argc > 2 ? std::atoi(argv[2]) : 600;
  int qt_argc = argc > 0 ? 1 : 0;  // as the program, Qt sees only the program's name
  QApplication application(qt_argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tessaroll"));
  window.resize(width, height);
  window.show();
  return QApplication::exec();
}
