#include "app/tessaroll_app.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "app/listing_accessible.h"
#include "app/listing_table.h"
#include "app/read_only_field.h"
#include "app/status_label.h"
#include "inventory/id_file.h"
#include "platform/path_text.h"
#include "tests/gui/scripted_desktop.h"
#include "tests/support/fake_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::FakeRegistry;
using testing::ScopedEnv;
using testing::ScriptedDesktop;
using testing::TempFolder;
using testing::uninstall_entry;

constexpr const char* ID_A = "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c";
constexpr const char* ID_B = "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr const char* ID_V2 = "v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b";
const QString DEFAULT_STATUS_END = QStringLiteral(
    " in Benutzer-Apps und VelmoraSoftware-Pfaden. Keine Kennungen werden versendet.");

class AppTest : public ::testing::Test {
 protected:
  AppTest() { env.base_folders_below(temp.path()); }

  TessarollApp& open() {
    app = std::make_unique<TessarollApp>(&root, desktop, platform::system_clock(), registry);
    return *app;
  }

  template <typename T>
  T* find(const char* name) {
    T* widget = root.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }

  QTableView* table() { return find<QTableView>("listingTableView"); }
  QString status() { return find<QLabel>("statusLabel")->text(); }
  QString root_field() { return find<QLineEdit>("rootLineEdit")->text(); }

  std::vector<int> column_widths() {
    std::vector<int> out;
    for (int column = 0; column < 4; ++column) {
      out.push_back(table()->columnWidth(column));
    }
    return out;
  }

  // Drags the right edge of `column`'s heading by `by` pixels with the mouse, at most to the
  // headings' left end.
  void drag_edge(int column, int by) {
    QHeaderView* headings = table()->horizontalHeader();
    const QPoint edge(headings->sectionViewportPosition(column) + headings->sectionSize(column) - 1,
                      headings->height() / 2);
    const QPoint end(std::max(edge.x() + by, 0), edge.y());
    QWidget* target = headings->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, edge);
    QTest::mouseMove(target, (edge + end) / 2);
    QTest::mouseMove(target, end);
    QTest::mouseRelease(target, Qt::LeftButton, {}, end);
    QApplication::processEvents();
  }

  // Foo with an ID file, and the installed product Bar whose data folder cannot be made, so
  // that it stays without an ID: the longest status a listing gives.
  void one_id_and_one_product_without() {
    temp.write("Local/VelmoraSoftware/Foo/installation-id.txt", ID_A);
    temp.write("Local/VelmoraSoftware/Bar", "a file where the data folder must go");
    registry.entries = {uninstall_entry("{Bar}", "Bar", "D:\\Bar")};
  }

  // The selected rows, in order.
  std::vector<int> selected_rows() {
    std::vector<int> out;
    for (const QModelIndex& index : table()->selectionModel()->selectedRows()) {
      out.push_back(index.row());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // The row whose ID column shows `id`.
  int row_of(const QString& id) {
    const QAbstractItemModel* model = table()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 2).data().toString() == id) {
        return row;
      }
    }
    ADD_FAILURE() << "no row shows " << id.toStdString();
    return -1;
  }

  // The tool tip that the pointer resting at `at` on `target` brings up, or an empty text for
  // none.
  static QString tool_tip(QWidget* target, QPoint at) {
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    QHelpEvent event(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  // The tool tip of a cell.
  QString tool_tip(int row, int column) {
    QTableView* view = table();
    return tool_tip(view->viewport(), view->visualRect(view->model()->index(row, column)).center());
  }

  // Resizes the shown window and waits until its layout has placed the table and the status
  // line at the new width, up to the window's 14-pixel margin.
  void resize_window(QSize size) {
    root.resize(size);
    const auto placed = [&] {
      const int right = root.width() - 14;
      return root.size() == size && table()->geometry().right() + 1 == right &&
             find<QLabel>("statusLabel")->geometry().right() + 1 == right;
    };
    EXPECT_TRUE(QTest::qWaitFor(placed)) << size.width() << "x" << size.height();
  }

  // Each entry as the view shows it: "identifier: cell | cell | cell | cell".
  std::vector<QString> entries() {
    const QAbstractItemModel* model = table()->model();
    EXPECT_EQ(model->columnCount(), 4);
    std::vector<QString> out;
    for (int i = 0; i < model->rowCount(); ++i) {
      EXPECT_FALSE(model->hasChildren(model->index(i, 0))) << "a flat table";
      QString text = ListingTable::identifier(model->index(i, 0)) + QStringLiteral(":");
      for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(ListingTable::identifier(model->index(i, column)),
                  ListingTable::identifier(model->index(i, 0)));
        text += (column == 0 ? QStringLiteral(" ") : QStringLiteral(" | ")) +
                model->index(i, column).data().toString();
      }
      out.push_back(text);
    }
    return out;
  }

  TempFolder temp;
  ScopedEnv env;
  QWidget root;
  ScriptedDesktop desktop;
  testing::FakeRegistry registry;
  std::unique_ptr<TessarollApp> app;
};

TEST_F(AppTest, FirstStartListsTheOwnId) {
  const fs::path own = ensure_own_installation_id();
  const QString id = QString::fromStdString(testing::read_file(own)).trimmed();
  open();

  EXPECT_EQ(root.windowTitle(), "Tessaroll");
  EXPECT_EQ(root.minimumSize(), QSize(760, 480));
  EXPECT_EQ(entries(), (std::vector<QString>{"0: Tessaroll | UUID4 (legacy) | " + id +
                                             " | Tessaroll\\installation-id.txt"}));
  EXPECT_EQ(status(), "1 gültige Kennung(en)" + DEFAULT_STATUS_END);
  EXPECT_EQ(root_field(), "Standard: Benutzer-Apps und VelmoraSoftware-Pfade");
  EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(AppTest, TheWindowGetsTheProgramsIconOnceItIsPainted) {
  // The icon that the build places beside the test program, as beside the program.
  const QIcon file_icon(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/assets/tessaroll.ico"));
  if (file_icon.availableSizes().isEmpty()) {
    GTEST_SKIP() << testing::SKIP_ICO_PLUGIN;
  }
  QApplication::setWindowIcon(QIcon());  // none left over from an earlier test
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root.windowIcon().isNull(); }));
  EXPECT_EQ(root.windowIcon().availableSizes(), file_icon.availableSizes());
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), file_icon.availableSizes());
}

TEST_F(AppTest, ScanRebuildsTheTableAndNumbersEntriesAfresh) {
  open();
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(status(), "0 gültige Kennung(en)" + DEFAULT_STATUS_END);

  temp.write("Local/Programs/VelmoraSoftware/Zeta/installation-id.txt", ID_A);
  temp.write("Program Files/Velmora Software/Alpha/installation-id.txt", ID_B);
  click("scanButton");
  EXPECT_EQ(
      entries(),
      (std::vector<QString>{
          QStringLiteral("0: Alpha | UUID4 (legacy) | %1 | Alpha\\installation-id.txt").arg(ID_B),
          QStringLiteral("1: Zeta | UUID4 (legacy) | %1 | "
                         "VelmoraSoftware\\Zeta\\installation-id.txt")
              .arg(ID_A)}));
  EXPECT_EQ(status(), "2 gültige Kennung(en)" + DEFAULT_STATUS_END);

  temp.write("Roaming/VelmoraSoftware/Beta/installation-id.txt", ID_A);
  click("scanButton");
  ASSERT_EQ(entries().size(), 3U);
  EXPECT_TRUE(entries()[1].startsWith("1: Beta |"));
  EXPECT_TRUE(entries()[2].startsWith("2: Zeta |"));
}

TEST_F(AppTest, CancelledFolderPickChangesNothing) {
  temp.write("Local/VelmoraSoftware/Foo/installation-id.txt", ID_A);
  open();
  const auto before = entries();
  const QString status_before = status();
  desktop.folder_answers.push_back(std::nullopt);
  click("chooseRootButton");

  ASSERT_EQ(desktop.folder_requests.size(), 1U);
  EXPECT_EQ(desktop.folder_requests[0].title, "Lokalen Suchordner wählen");
  EXPECT_EQ(desktop.folder_requests[0].initial_folder,
            QString::fromStdString(platform::path_to_utf8(temp.path() / "Local" / "Programs")));
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(status(), status_before);
  EXPECT_EQ(root_field(), "Standard: Benutzer-Apps und VelmoraSoftware-Pfade");
}

TEST_F(AppTest, ChosenFolderIsTheOnlyRootFromThenOn) {
  temp.write("Local/VelmoraSoftware/Default/installation-id.txt", ID_A);
  const fs::path picked = temp.make_folder("Picked");
  temp.write("Picked/installation-id.txt", ID_B);
  open();
  ASSERT_EQ(entries().size(), 1U);

  const QString picked_text = QString::fromStdString(platform::path_to_utf8(picked));
  desktop.folder_answers.push_back(picked_text);
  click("chooseRootButton");
  EXPECT_EQ(root_field(), QDir::toNativeSeparators(picked_text));
  EXPECT_EQ(
      entries(),
      (std::vector<QString>{
          QStringLiteral("0: Picked | UUID4 (legacy) | %1 | installation-id.txt").arg(ID_B)}));
  EXPECT_EQ(status(), "1 gültige Kennung(en) in eigenem Ordner. Keine Kennungen werden versendet.");

  temp.write("Local/VelmoraSoftware/Other/installation-id.txt", ID_B);
  click("scanButton");
  EXPECT_EQ(entries().size(), 1U);
  EXPECT_EQ(root_field(), QDir::toNativeSeparators(picked_text));

  // The next picker starts at the chosen folder; a vanished folder lists nothing.
  desktop.folder_answers.push_back(std::nullopt);
  click("chooseRootButton");
  EXPECT_EQ(desktop.folder_requests.back().initial_folder, picked_text);
  fs::remove_all(picked);
  click("scanButton");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(status(), "0 gültige Kennung(en) in eigenem Ordner. Keine Kennungen werden versendet.");
}

// The picker hands over any name the file system allows; beyond ASCII it reaches the scan
// unchanged.
TEST_F(AppTest, ChosenFolderWithANameBeyondAsciiIsListed) {
  const fs::path picked = temp.make_folder(platform::utf8_to_path("M\u00fcller \u2603"));
  temp.write(picked / "installation-id.txt", ID_B);
  open();

  const QString picked_text = QString::fromStdString(platform::path_to_utf8(picked));
  desktop.folder_answers.push_back(picked_text);
  click("chooseRootButton");
  EXPECT_EQ(root_field(), QDir::toNativeSeparators(picked_text));
  EXPECT_EQ(entries(),
            (std::vector<QString>{QStringLiteral("0: M\u00fcller \u2603 | UUID4 (legacy) | %1 | "
                                                 "installation-id.txt")
                                      .arg(ID_B)}));
}

TEST_F(AppTest, DefaultListingNamesInstalledSoftwareWithoutId) {
  temp.write("Local/Programs/VelmoraSoftware/Zeta/installation-id.txt", ID_A);
  temp.write("Program Files/Velmora Software/Alpha/installation-id.txt", ID_B);
  temp.write("Local/VelmoraSoftware/Mid", "a file where the data folder must go");
  registry.entries = {uninstall_entry("{Mid}", "Mid 1.0", "D:\\Apps\\Mid")};
  open();
  EXPECT_EQ(
      entries(),
      (std::vector<QString>{
          QStringLiteral("0: Alpha | UUID4 (legacy) | %1 | Alpha\\installation-id.txt").arg(ID_B),
          QStringLiteral("1: Mid | Kennung fehlt | \u2014 | d:\\apps\\mid"),
          QStringLiteral(
              "2: Zeta | UUID4 (legacy) | %1 | VelmoraSoftware\\Zeta\\installation-id.txt")
              .arg(ID_A)}));
  EXPECT_EQ(status(),
            "2 gültige Kennung(en), 1 installierte Software ohne Kennung" + DEFAULT_STATUS_END);

  // Once the data folder can be made, the next listing writes the ID file and lists it.
  fs::remove(temp.path() / "Local/VelmoraSoftware/Mid");
  click("scanButton");
  ASSERT_EQ(entries().size(), 3U);
  EXPECT_TRUE(entries()[1].startsWith("1: Mid | UUID4 (legacy) | ")) << entries()[1].toStdString();
  EXPECT_TRUE(entries()[1].endsWith(" | Mid\\installation-id.txt"));
  EXPECT_EQ(status(), "3 gültige Kennung(en)" + DEFAULT_STATUS_END);
}

TEST_F(AppTest, ChosenFolderListingFindsNoProductsAndWritesNothing) {
  const fs::path picked = temp.make_folder("Picked");
  registry.entries = {uninstall_entry("{Foo}", "Foo", "D:\\Foo")};
  open();
  ASSERT_EQ(entries().size(), 1U);  // Foo, from its new ID file
  fs::remove_all(temp.path() / "Local");
  const std::size_t calls = registry.calls().size();

  desktop.folder_answers.push_back(QString::fromStdString(platform::path_to_utf8(picked)));
  click("chooseRootButton");
  click("scanButton");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(registry.calls().size(), calls) << "no discovery with a chosen folder";
  EXPECT_FALSE(fs::exists(temp.path() / "Local"));
  EXPECT_EQ(status(), "0 gültige Kennung(en) in eigenem Ordner. Keine Kennungen werden versendet.");
}

TEST_F(AppTest, AFailureThatEscapesTheListingLeavesTheWindowUsable) {
  temp.write("Roaming/VelmoraSoftware/Foo/installation-id.txt", ID_A);
  registry.fail = [](const FakeRegistry::Call&) -> bool {
    throw std::runtime_error("registry gone");
  };
  open();
  EXPECT_EQ(entries().size(), 1U);
  EXPECT_EQ(status(), "1 gültige Kennung(en)" + DEFAULT_STATUS_END);

  registry.fail = nullptr;
  registry.entries = {uninstall_entry("{Bar}", "Bar", "D:\\Bar")};
  click("scanButton");
  EXPECT_EQ(entries().size(), 2U);
}

// Several rows at once with the usual gestures: click, shift-click, control-click, select all.
TEST_F(AppTest, SeveralRowsCanBeSelected) {
  for (const char* product : {"Alpha", "Beta", "Gamma", "Delta"}) {
    temp.write(std::string("Local/VelmoraSoftware/") + product + "/installation-id.txt", ID_A);
  }
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  QTableView* view = table();
  ASSERT_EQ(view->model()->rowCount(), 4);
  const auto click_row = [&](int row, Qt::KeyboardModifiers modifiers) {
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
  };
  const auto selected = [this] { return selected_rows(); };

  click_row(1, Qt::NoModifier);
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  click_row(3, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  click_row(2, Qt::ControlModifier);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3}));

  // A new listing starts without a selection.
  click("scanButton");
  EXPECT_TRUE(selected().empty());
}

// The keyboard's place in the table is a highlighted row, as in a list: the table that gets the
// keyboard with nothing selected selects its current row, the first one at the start. A
// selection that is there stays, and the arrow keys take the highlight along. Copying takes the
// current cell's text.
TEST_F(AppTest, TheTableHighlightsTheRowWhereTheKeyboardIs) {
  for (const char* product : {"Alpha", "Beta", "Gamma"}) {
    temp.write(std::string("Local/VelmoraSoftware/") + product + "/installation-id.txt", ID_A);
  }
  open();
  root.show();
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  QTableView* view = table();
  auto* scan_button = find<QPushButton>("scanButton");
  const auto selected = [this] { return selected_rows(); };
  // Tab from the button before the table, as the user would.
  const auto tab_into_table = [&] {
    scan_button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(scan_button, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  };

  ASSERT_TRUE(selected().empty());
  tab_into_table();
  EXPECT_EQ(view->currentIndex().row(), 0);
  EXPECT_EQ(selected(), (std::vector<int>{0}));
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "UUID4 (legacy)");

  // Leaving and coming back keeps the selection; several rows stay several rows.
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
  tab_into_table();
  EXPECT_EQ(selected(), (std::vector<int>{1, 2}));

  // A new listing starts without a selection; the keyboard's return selects the first row.
  click("scanButton");
  EXPECT_TRUE(selected().empty());
  tab_into_table();
  EXPECT_EQ(selected(), (std::vector<int>{0}));
}

// The status line takes the width that is left over: however long its text, the window asks for
// no more width and opens no wider.
TEST_F(AppTest, ALongStatusDoesNotWidenTheWindow) {
  one_id_and_one_product_without();
  open();
  auto* label = find<StatusLabel>("statusLabel");
  const int opened = root.width();
  const int asked_with_status = root.sizeHint().width();

  // What the window asks for without any status is its normal width; the longest status that a
  // listing gives changes nothing, and the window opened at that width (or the screen's, which
  // is 800 pixels on the offscreen platform).
  label->show_text(QStringLiteral("1"));
  const int asked = root.sizeHint().width();
  EXPECT_EQ(asked_with_status, asked);
  EXPECT_LT(asked, 1000);
  EXPECT_EQ(opened,
            std::min(std::max(asked, root.minimumWidth()), root.screen()->availableSize().width()));

  const QString very_long = QStringLiteral("Sehr lange Statuszeile ").repeated(40);
  label->show_text(very_long);
  EXPECT_EQ(root.sizeHint().width(), asked);
  EXPECT_LE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(very_long) / 20);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  EXPECT_EQ(root.width(), opened);
  EXPECT_TRUE(label->shown_text().endsWith(QStringLiteral("\u2026")));
}

// The widgets stay in the top-level window, which the program destroys after the main window
// object; the table must not read the rows that went with it.
TEST_F(AppTest, TheTableLetsGoOfTheRowsWithTheMainWindow) {
  temp.write("Local/VelmoraSoftware/Foo/installation-id.txt", ID_A);
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  QTableView* view = table();
  view->selectAll();
  ASSERT_EQ(view->model()->rowCount(), 1);

  app.reset();
  EXPECT_EQ(view->model()->rowCount(), 0);
  EXPECT_FALSE(root.grab().isNull());
}

// The status line stays one line at any width; what does not fit ends in "…", and the whole
// text is the tool tip.
TEST_F(AppTest, StatusLineIsCutVisiblyAndKeepsTheWholeTextAsToolTip) {
  one_id_and_one_product_without();
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  auto* label = find<StatusLabel>("statusLabel");
  const int line = label->fontMetrics().height();

  const auto check_cut = [&](const QString& whole) {
    const QString shown = label->shown_text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026"))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_LT(label->height(), 2 * line);
    EXPECT_LE(label->geometry().right(), root.width() - 14);
    EXPECT_GT(label->geometry().x(), find<QPushButton>("reportButton")->geometry().right());
    EXPECT_EQ(label->text(), whole);
    EXPECT_EQ(label->toolTip(), whole);
  };

  const QString longest = status();
  ASSERT_EQ(longest,
            "1 gültige Kennung(en), 1 installierte Software ohne Kennung" + DEFAULT_STATUS_END);
  resize_window(root.minimumSize());
  check_cut(longest);

  // Wide enough: the whole text, with no sign of a cut.
  resize_window({label->fontMetrics().horizontalAdvance(longest) + 1200, root.height()});
  EXPECT_EQ(label->shown_text(), longest);
  EXPECT_EQ(label->toolTip(), longest);

  // Back at the minimum size even the shortest status is cut, and the tool tip follows it.
  resize_window(root.minimumSize());
  desktop.folder_answers.push_back(QString::fromStdString(temp.make_folder("Picked").string()));
  click("chooseRootButton");
  resize_window(root.minimumSize());
  ASSERT_EQ(status(), "0 gültige Kennung(en) in eigenem Ordner. Keine Kennungen werden versendet.");
  check_cut(status());
}

// No part of the window opens a context menu: not the read-only field with its "Copy", not the
// scroll bar, the table, the buttons or the labels.
TEST_F(AppTest, NoWidgetOpensAContextMenu) {
  temp.write("Local/VelmoraSoftware/Foo/installation-id.txt", ID_A);
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  std::vector<QString> with_menu;
  int tried = 0;
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (!widget->isVisible()) {
      continue;
    }
    ++tried;
    // A menu may open and wait in its own event loop; the timer looks for it there.
    bool opened = false;
    const auto close_menu = [&opened] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        opened = true;
        popup->close();
      }
    };
    QTimer::singleShot(0, &root, close_menu);
    const QPoint at = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    close_menu();
    QApplication::processEvents();
    if (opened) {
      with_menu.push_back(widget->metaObject()->className() + (" " + widget->objectName()));
    }
  }
  EXPECT_GT(tried, 10);
  EXPECT_TRUE(with_menu.empty()) << with_menu.front().toStdString();
}

// What a screen reader gets: German names that say what each part is, the status text as the
// status line's description, and nothing at all for the decorative symbol.
TEST_F(AppTest, ScreenReadersGetGermanNamesAndSkipTheSymbol) {
  one_id_and_one_product_without();
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  const auto accessible = [&](const char* name) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(find<QWidget>(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  };

  struct Named {
    const char* object;
    const char* name;
    QAccessible::Role role;
  };
  for (const Named& named : {
           Named{"rootLineEdit", "Suchordner", QAccessible::EditableText},
           Named{"listingTableView", "Gefundene Installationskennungen", QAccessible::Table},
           Named{"statusLabel", "Statuszeile", QAccessible::StaticText},
           Named{"chooseRootButton", "Ordner wählen", QAccessible::Button},
           Named{"scanButton", "Scannen", QAccessible::Button},
           Named{"csvButton", "CSV speichern", QAccessible::Button},
           Named{"jsonButton", "JSON speichern", QAccessible::Button},
           Named{"productPageButton", "Update und Download", QAccessible::Button},
           Named{"reportButton", "Fehlerbericht", QAccessible::Button},
       }) {
    QAccessibleInterface* widget = accessible(named.object);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(QAccessible::Name).toStdString(), named.name) << named.object;
    EXPECT_EQ(widget->role(), named.role) << named.object;
    EXPECT_FALSE(widget->state().invisible) << named.object;
    if (named.role != QAccessible::StaticText) {
      EXPECT_FALSE(widget->text(QAccessible::Description).isEmpty()) << named.object;
    }
  }
  // The field's value is what it shows.
  EXPECT_EQ(accessible("rootLineEdit")->text(QAccessible::Value),
            "Standard: Benutzer-Apps und VelmoraSoftware-Pfade");

  // The status line's description is the whole status, and follows it.
  QAccessibleInterface* status_line = accessible("statusLabel");
  EXPECT_EQ(status_line->text(QAccessible::Description), status());
  desktop.folder_answers.push_back(QString::fromStdString(temp.make_folder("Picked").string()));
  click("chooseRootButton");
  EXPECT_EQ(status_line->text(QAccessible::Description),
            "0 gültige Kennung(en) in eigenem Ordner. Keine Kennungen werden versendet.");

  // The symbol is there for the eye only.
  QAccessibleInterface* symbol = accessible("symbolLabel");
  ASSERT_NE(symbol, nullptr);
  EXPECT_TRUE(find<QLabel>("symbolLabel")->isVisible());
  EXPECT_EQ(symbol->text(QAccessible::Name), "");
  EXPECT_EQ(symbol->text(QAccessible::Description), "");
  EXPECT_TRUE(symbol->state().invisible);
  EXPECT_FALSE(symbol->state().focusable);
  EXPECT_EQ(symbol->role(), QAccessible::Whitespace);
}

// A product without an ID is read out as such, not as the dash that the eye sees.
TEST_F(AppTest, ScreenReadersHearNoDashForAMissingId) {
  temp.write("Local/VelmoraSoftware/Bar", "a file where the data folder must go");
  registry.entries = {uninstall_entry("{Bar}", "Bar", "D:\\Bar")};
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  QAccessibleTableInterface* table_interface =
      QAccessible::queryAccessibleInterface(table())->tableInterface();
  ASSERT_NE(table_interface, nullptr);
  ASSERT_EQ(table_interface->rowCount(), 1);
  const auto cell = [&](int column) {
    return table_interface->cellAt(0, column)->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(cell(0), "Bar");
  EXPECT_EQ(cell(1), "Kennung fehlt");
  EXPECT_EQ(cell(2), "keine Kennung");
  EXPECT_EQ(entries(), std::vector<QString>{"0: Bar | Kennung fehlt | \u2014 | d:\\bar"});
}

// Columns are widened and narrowed by dragging a heading's edge, never below 80 pixels. The
// table shares its width among the columns only until the user sets one: from then on the
// columns keep the user's widths, and a horizontal scroll bar reaches what is wider than the
// table.
TEST_F(AppTest, ColumnsAreWidenedByDraggingAHeadingsEdge) {
  temp.write("Local/Programs/VelmoraSoftware/Nordlicht Kartei/installation-id.txt", ID_V2);
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  QTableView* view = table();
  auto* listing_table = qobject_cast<ListingTable*>(view);
  const std::vector<int> shared = column_widths();
  EXPECT_EQ(shared[0] + shared[1] + shared[2] + shared[3], view->viewport()->width());
  EXPECT_FALSE(listing_table->widths_set_by_user());

  drag_edge(2, 150);
  std::vector<int> expected = shared;
  expected[2] += 150;
  EXPECT_EQ(column_widths(), expected);
  EXPECT_TRUE(listing_table->widths_set_by_user());
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->horizontalScrollBar()->isVisible(); }));

  // The window's width no longer changes the user's columns.
  resize_window({root.width() + 300, root.height()});
  EXPECT_EQ(column_widths(), expected);
  resize_window(root.minimumSize());
  EXPECT_EQ(column_widths(), expected);

  // Never below the minimum, however far the edge is dragged.
  drag_edge(0, -1000);
  drag_edge(3, -1000);
  expected[0] = 80;
  expected[3] = 80;
  EXPECT_EQ(column_widths(), expected);

  // A new listing keeps the widths.
  click("scanButton");
  EXPECT_EQ(column_widths(), expected);
}

// A cell too narrow for its text ends in "…" and shows the whole text as its tool tip; a cell
// that shows all of its text has none.
TEST_F(AppTest, ACutOffCellShowsItsWholeTextAsToolTip) {
  temp.write("Local/Programs/VelmoraSoftware/Nordlicht Kartei/installation-id.txt", ID_V2);
  temp.write("Program Files/VelmoraSoftware/QSL Dock Guard/installation-id.txt", ID_B);
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  QTableView* view = table();
  auto* listing_table = qobject_cast<ListingTable*>(view);
  const QFontMetrics metrics = view->fontMetrics();
  const int v2 = row_of(ID_V2);
  const int uuid = row_of(ID_B);
  // A column with room for a UUID and some to spare, but not for a v2 ID.
  drag_edge(2, metrics.horizontalAdvance(ID_B) + 40 - view->columnWidth(2));
  ASSERT_EQ(view->columnWidth(2), metrics.horizontalAdvance(ID_B) + 40);
  ASSERT_GT(metrics.horizontalAdvance(ID_V2), view->columnWidth(2));

  EXPECT_EQ(tool_tip(uuid, 2), "");
  EXPECT_EQ(tool_tip(v2, 2), ID_V2);
  EXPECT_EQ(tool_tip(v2, 0), "");  // the product fits
  EXPECT_EQ(listing_table->cut_off_text(view->model()->index(v2, 2)), ID_V2);

  // Wide enough, the v2 ID needs no tool tip; at the minimum width even a UUID does.
  drag_edge(2, metrics.horizontalAdvance(ID_V2) + 20 - view->columnWidth(2));
  EXPECT_EQ(tool_tip(v2, 2), "");
  drag_edge(2, -1000);
  EXPECT_EQ(view->columnWidth(2), 80);
  EXPECT_EQ(tool_tip(uuid, 2), ID_B);
  EXPECT_EQ(tool_tip(v2, 2), ID_V2);

  // A double click on the edge fits the column to its widest text.
  QHeaderView* headings = view->horizontalHeader();
  QTest::mouseDClick(headings->viewport(), Qt::LeftButton, {},
                     QPoint(headings->sectionViewportPosition(2) + headings->sectionSize(2) - 1,
                            headings->height() / 2));
  EXPECT_GE(view->columnWidth(2), metrics.horizontalAdvance(ID_V2));
  EXPECT_EQ(tool_tip(v2, 2), "");
  EXPECT_EQ(tool_tip(uuid, 2), "");
  QToolTip::hideText();
}

// A search folder too long for its field shows its whole path as tool tip; a path that fits,
// like the default text, has none.
TEST_F(AppTest, ACutOffSearchFolderShowsItsWholePathAsToolTip) {
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  auto* field = find<ReadOnlyField>("rootLineEdit");
  const auto field_tip = [&] { return tool_tip(field, field->rect().center()); };
  EXPECT_FALSE(field->cut_off());
  EXPECT_EQ(field_tip(), "");

  fs::path deep = temp.path();
  for (int level = 0; level < 6; ++level) {
    deep /= "Ein ziemlich langer Ordnername " + std::to_string(level);
  }
  fs::create_directories(deep);
  const QString picked = QString::fromStdString(platform::path_to_utf8(deep));
  desktop.folder_answers.push_back(picked);
  click("chooseRootButton");
  const QString whole = QDir::toNativeSeparators(picked);
  ASSERT_EQ(root_field(), whole);
  ASSERT_GT(field->fontMetrics().horizontalAdvance(whole), field->width());
  EXPECT_TRUE(field->cut_off());
  EXPECT_EQ(field_tip(), whole);

  // Wide enough for the whole path, the field needs no tool tip.
  resize_window({root.width() + field->fontMetrics().horizontalAdvance(whole), root.height()});
  EXPECT_FALSE(field->cut_off());
  EXPECT_EQ(field_tip(), "");
  QToolTip::hideText();
}

// The search-folder field is a text field that can be read, walked through and selected, but
// not edited, and says so: read-only, not editable.
TEST_F(AppTest, ScreenReadersMeetAReadOnlyFieldAndATable) {
  temp.write("Local/VelmoraSoftware/Foo/installation-id.txt", ID_A);
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  auto* line_edit = find<QLineEdit>("rootLineEdit");
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(line_edit);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role(), QAccessible::EditableText);
  EXPECT_TRUE(field->state().readOnly);
  EXPECT_FALSE(field->state().editable);
  EXPECT_TRUE(field->state().focusable);
  EXPECT_EQ(field->editableTextInterface(), nullptr) << "nothing to edit";

  QAccessibleTextInterface* text = field->textInterface();
  ASSERT_NE(text, nullptr);
  const QString shown = line_edit->text();
  EXPECT_EQ(text->characterCount(), shown.size());
  EXPECT_EQ(text->text(0, 8), "Standard");
  text->setSelection(0, 0, 8);
  EXPECT_EQ(line_edit->selectedText(), "Standard");
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 8));
  // Where each character stands on the screen, and which character stands at a point.
  line_edit->setCursorPosition(4);
  for (int offset : {0, 1, 10, 20}) {
    const QRect character = text->characterRect(offset);
    EXPECT_TRUE(line_edit->rect().contains(line_edit->mapFromGlobal(character.center()))) << offset;
    EXPECT_EQ(text->offsetAtPoint(character.topLeft() + QPoint(character.width() / 4, 1)), offset);
  }

  QAccessibleInterface* listing = QAccessible::queryAccessibleInterface(table());
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->role(), QAccessible::Table);
  ASSERT_NE(listing->tableInterface(), nullptr);
  EXPECT_EQ(listing->tableInterface()->columnCount(), 4);
  EXPECT_EQ(listing->tableInterface()->rowCount(), 1);
}

// For assistive technology the table is headings and cells: one heading per column, then the
// cells row by row, with no row headings and no corner button (the view hides both), so nothing
// nameless is read out. Focus and selection events name the cell that the keyboard is on.
TEST_F(AppTest, ScreenReadersMeetHeadingsAndCellsButNoRowHeadings) {
  one_id_and_one_product_without();
  open();
  root.show();
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  QTableView* view = table();
  QAccessibleInterface* listing = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(listing, nullptr);
  QAccessibleTableInterface* cells = listing->tableInterface();
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(cells->rowCount(), 2);

  const auto check_children = [&] {
    const int rows = view->model()->rowCount();
    ASSERT_EQ(listing->childCount(), (rows + 1) * 4);
    for (int number = 0; number < listing->childCount(); ++number) {
      QAccessibleInterface* child = listing->child(number);
      ASSERT_NE(child, nullptr) << number;
      EXPECT_NE(child->role(), QAccessible::RowHeader) << number;
      EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << number;
      EXPECT_EQ(listing->indexOfChild(child), number);
      EXPECT_EQ(child->parent(), listing);
      if (number < 4) {
        EXPECT_EQ(child->role(), QAccessible::ColumnHeader) << number;
        EXPECT_EQ(child->text(QAccessible::Name),
                  view->model()->headerData(number, Qt::Horizontal));
        continue;
      }
      const int row = number / 4 - 1;
      const int column = number % 4;
      EXPECT_EQ(child->role(), QAccessible::Cell) << number;
      EXPECT_EQ(cells->cellAt(row, column), child);
      QAccessibleTableCellInterface* cell = child->tableCellInterface();
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(std::make_pair(cell->rowIndex(), cell->columnIndex()), std::make_pair(row, column));
      EXPECT_TRUE(cell->rowHeaderCells().isEmpty());
      ASSERT_EQ(cell->columnHeaderCells().size(), 1);
      EXPECT_EQ(cell->columnHeaderCells().front(), listing->child(column));
    }
  };
  check_children();
  EXPECT_EQ(cells->cellAt(row_of(QStringLiteral("\u2014")), 2)->text(QAccessible::Name),
            "keine Kennung");
  EXPECT_EQ(cells->rowDescription(0), "");
  EXPECT_EQ(cells->columnDescription(3), "Lokaler Fundort");

  // Focus and selection events name a cell by its child number; the number of every cell leads
  // to that cell. (Events reach no one on the offscreen platform, so the numbers are checked
  // here rather than the events.)
  auto* listing_table = qobject_cast<ListingTable*>(view);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      const QModelIndex index = view->model()->index(row, column);
      EXPECT_EQ(listing->child(accessible_child_number(*listing_table, index)),
                cells->cellAt(row, column));
    }
  }

  // The cell that the keyboard is on is the focused child, and a selected row's cells say so.
  view->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  view->setCurrentIndex(view->model()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Right);
  ASSERT_NE(listing->focusChild(), nullptr);
  EXPECT_EQ(listing->focusChild(), cells->cellAt(1, 1));
  EXPECT_TRUE(listing->focusChild()->state().focused);
  EXPECT_EQ(cells->selectedRows(), QList<int>{1});
  EXPECT_TRUE(cells->cellAt(1, 3)->state().selected);
  EXPECT_FALSE(cells->cellAt(0, 3)->state().selected);
  EXPECT_TRUE(cells->selectRow(0));
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);

  // A new listing with other rows: the children follow it.
  temp.write("Local/VelmoraSoftware/Qux/installation-id.txt", ID_B);
  click("scanButton");
  ASSERT_EQ(cells->rowCount(), 3);
  check_children();
  EXPECT_EQ(cells->cellAt(row_of(ID_B), 2)->text(QAccessible::Name), ID_B);
}

TEST_F(AppTest, LinkButtonsHandTheLinksToTheSystem) {
  open();
  click("productPageButton");
  click("reportButton");
  EXPECT_EQ(desktop.opened_urls,
            (std::vector<QString>{
                "https://www.velmora-software.example/velmora-software/Tessaroll/",
                "mailto:support@velmora-software.example?subject=Tessaroll%20Fehlerbericht"}));
  EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(AppTest, LayoutAndScreenshot) {
  ensure_own_installation_id();
  temp.write("Local/Programs/VelmoraSoftware/Nordlicht Kartei/installation-id.txt",
             "v2.3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c.0a1b2c3d.4e5f6a7b");
  temp.write("Program Files/VelmoraSoftware/QSL Dock Guard/installation-id.txt", ID_B);
  open();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

  QTableView* view = table();
  QStringList headings;
  for (int column = 0; column < view->model()->columnCount(); ++column) {
    headings << view->model()->headerData(column, Qt::Horizontal).toString();
  }
  EXPECT_EQ(headings,
            (QStringList{"Produkt", "Format", "Installationskennung", "Lokaler Fundort"}));
  QHeaderView* headings_view = view->horizontalHeader();
  EXPECT_FALSE(headings_view->isHidden());
  // Plain rows: no grid, no row numbers, rows of one line as a list has them.
  EXPECT_FALSE(view->showGrid());
  EXPECT_TRUE(view->verticalHeader()->isHidden());
  EXPECT_FALSE(view->wordWrap());
  EXPECT_EQ(view->rowHeight(0), static_cast<QAbstractItemView*>(view)->sizeHintForRow(0));
  // No horizontal scroll bar while the columns share the width.
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The headings have no action but the dragging of their edges: no sorting, no moving.
  EXPECT_FALSE(view->isSortingEnabled());
  EXPECT_FALSE(headings_view->sectionsClickable());
  EXPECT_FALSE(headings_view->sectionsMovable());
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(headings_view->sectionResizeMode(column), QHeaderView::Interactive);
  }
  EXPECT_GE(root.width(), 760);
  EXPECT_GE(root.height(), 480);
  for (int column = 0; column < 4; ++column) {
    EXPECT_GE(view->columnWidth(column), 80);
  }
  // Wider window: every column takes a share of the extra width.
  std::vector<int> before;
  for (int column = 0; column < 4; ++column) {
    before.push_back(view->columnWidth(column));
  }
  resize_window({root.width() + 400, root.height()});
  for (int column = 0; column < 4; ++column) {
    EXPECT_GT(view->columnWidth(column), before[static_cast<std::size_t>(column)]) << column;
  }
  resize_window({root.width() - 400, root.height()});

  // The bottom row: buttons in order at the left, the status line at the right end.
  const int csv = find<QPushButton>("csvButton")->geometry().x();
  const int json = find<QPushButton>("jsonButton")->geometry().x();
  const int product = find<QPushButton>("productPageButton")->geometry().x();
  const int report = find<QPushButton>("reportButton")->geometry().x();
  EXPECT_LT(csv, json);
  EXPECT_LT(json, product);
  EXPECT_LT(product, report);
  EXPECT_GT(find<QLabel>("statusLabel")->geometry().x(), report);
  for (QPushButton* button : root.findChildren<QPushButton*>()) {
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  }

  // The picture shows the keyboard in the table, its row highlighted.
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  view->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  EXPECT_EQ(selected_rows(), (std::vector<int>{0}));

  const QString folder = QStringLiteral(TESSAROLL_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(root.grab().save(folder + "/main-window.png"));
}

}  // namespace
}  // namespace tessaroll
