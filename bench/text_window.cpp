// A second yardstick of the start benchmark: a window of the same size with the kinds of content
// that the program's window has, built the plain way from stock Qt widgets and nothing else: no
// scan, no state, no own classes. A bold title and a wrapped line below it, a group box with a
// line edit and two buttons, a table of ten rows (product, format, ID, place), four buttons and a
// status line. What it costs over the empty window is what text and controls cost any window.
//
//   build/bench/bench/text_window WIDTH HEIGHT

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 800;
  const int height = argc > 2 ? std::atoi(argv[2]) : 600;
  int qt_argc = argc > 0 ? 1 : 0;  // as the program, Qt sees only the program's name
  QApplication application(qt_argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tessaroll"));
  auto* outer = new QVBoxLayout(&window);

  auto* title = new QLabel(QStringLiteral("Tessaroll"), &window);
  QFont title_font = title->font();
  title_font.setPointSize(16);
  title_font.setBold(true);
  title->setFont(title_font);
  auto* subtitle = new QLabel(QStringLiteral("Version 1.0 \u00B7 Erstellt eine freiwillig "
                                             "weitergebbare Liste lokaler Installationskennungen. "
                                             "Kein Versand der Kennungen."),
                              &window);
  subtitle->setWordWrap(true);
  outer->addWidget(title);
  outer->addWidget(subtitle);

  auto* group = new QGroupBox(QStringLiteral("Lokale Suchordner"), &window);
  auto* group_row = new QHBoxLayout(group);
  auto* folder = new QLineEdit(QStringLiteral("C:\\Users\\Anna\\AppData\\Local\\Programs"), group);
  folder->setReadOnly(true);
  group_row->addWidget(folder, 1);
  group_row->addWidget(new QPushButton(QStringLiteral("Ordner wählen"), group));
  group_row->addWidget(new QPushButton(QStringLiteral("Scannen"), group));
  outer->addWidget(group);

  constexpr int ROWS = 10;
  auto* table = new QTableWidget(ROWS, 4, &window);
  table->setHorizontalHeaderLabels({QStringLiteral("Produkt"), QStringLiteral("Format"),
                                    QStringLiteral("Installationskennung"),
                                    QStringLiteral("Fundort")});
  for (int row = 0; row < ROWS; ++row) {
    const QString n = QString::number(row);
    table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Produkt ") + n));
    table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("UUID")));
    table->setItem(row, 2,
                   new QTableWidgetItem(QStringLiteral("0f8e2a4c-5b1d-4e7f-9a3c-6d2b8e1f4a0") + n));
    table->setItem(row, 3,
                   new QTableWidgetItem(QStringLiteral("VelmoraSoftware\\Produkt ") + n +
                                        QStringLiteral("\\installation-id.txt")));
  }
  table->horizontalHeader()->setStretchLastSection(true);
  outer->addWidget(table, 1);

  auto* bottom = new QHBoxLayout;
  for (const char* text :
       {"CSV speichern", "JSON speichern", "Update und Download", "Fehlerbericht"}) {
    bottom->addWidget(new QPushButton(QString::fromUtf8(text), &window));
  }
  bottom->addWidget(new QLabel(QStringLiteral("10 Installationskennungen gefunden"), &window), 1);
  outer->addLayout(bottom);

  window.resize(width, height);
  window.show();
  return QApplication::exec();
}
