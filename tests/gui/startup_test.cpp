/*
 * Runs start_program end to end with a desktop that records boxes and a fetch that returns a
 * scripted manifest, and checks which box appears, when it appears and over which window. Each
 * fixture points the base folders into a temporary folder and fixes the clock, so the update state
 * and installation ID files land there. WatchedDesktop forwards to ScriptedDesktop but calls
 * on_box first, so a test can look at the widgets at the moment a box would open. One test uses
 * the real QtDesktop with a simulated window manager instead and measures where the box stands.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>

#include "app/desktop.h"
#include "app/web_addresses.h"
#include "platform/path_text.h"
#include "tests/gui/scripted_desktop.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/update_check/test_clock.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScriptedDesktop;
using testing::TempFolder;
using testing::TestClock;

// Records the boxes like ScriptedDesktop, and lets the test look at the window while one is open.
class WatchedDesktop final : public Desktop {
 public:
  // Called with the box's parent before the box is recorded; the default does nothing.
  std::function<void(QWidget* parent)> on_box = [](QWidget*) {};

  std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                       const QString& initial_folder) override {
    return boxes.choose_folder(parent, title, initial_folder);
  }
  std::optional<QString> choose_save_file(QWidget* parent,
                                          const SaveFileRequest& request) override {
    return boxes.choose_save_file(parent, request);
  }
  void show_information(QWidget* parent, const QString& title, const QString& text) override {
    on_box(parent);
    boxes.show_information(parent, title, text);
  }
  void show_error(QWidget* parent, const QString& title, const QString& text) override {
    on_box(parent);
    boxes.show_error(parent, title, text);
  }
  void open_url(const QString& url) override { boxes.open_url(url); }

  // Holds every recorded request, box and link; tests read them through desktop.boxes.
  ScriptedDesktop boxes;
};

// Finds the main window by its table's object name among all of the application's widgets.
bool any_main_window() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == QStringLiteral("listingTableView")) {
      return true;
    }
  }
  return false;
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    env.base_folders_below(temp.path());
    // The local date is one day ahead of the UTC time, so the tests fix both.
    clock.local_date(2026, 9, 3);
    clock.utc = {2026, 9, 2, 23, 30, 0, 0, 0};
  }

  StartedProgram start() {
    // The fetch records each URL it is asked for and answers with manifest, so a manifest without
    // a value makes the fetch fail.
    return start_program(
        desktop,
        [this](const std::string& url) {
          urls.push_back(url);
          return manifest;
        },
        clock);
  }

  fs::path program_folder() const {
    return temp.path() / "Local" / "VelmoraSoftware" / "Tessaroll";
  }

  TempFolder temp;
  ScopedEnv env;
  TestClock clock;
  WatchedDesktop desktop;
  std::optional<std::string> manifest;  // no value: the fetch fails
  std::vector<std::string> urls;
};

TEST_F(StartupTest, ARefusedStartShowsOnlyTheErrorBox) {
  // The stored state names a newer version first seen 90 days before the local date, which is the
  // count the refusal text reports.
  temp.write(
      "Local/VelmoraSoftware/Tessaroll/update-state.json",
      R"({"last_check": "2026-09-01", "newer_version": "2026.9", "first_newer_seen": "2026-06-05T08:00:00+00:00"})");
  // The test later checks that this other product's folder is still empty.
  temp.make_folder("Local/Programs/VelmoraSoftware/Nordlicht");  // an installed product without ID
  // Starts as true, so the check below passes only if on_box actually ran and found no main window
  // at that moment.
  bool window_at_box = true;
  desktop.on_box = [&](QWidget*) { window_at_box = any_main_window(); };

  const StartedProgram program = start();

  EXPECT_EQ(program.window, nullptr);
  EXPECT_EQ(program.root, nullptr);
  EXPECT_FALSE(window_at_box);
  EXPECT_FALSE(any_main_window());
  ASSERT_EQ(desktop.boxes.boxes.size(), 1U);
  EXPECT_EQ(desktop.boxes.boxes[0].kind, "error");
  EXPECT_EQ(desktop.boxes.boxes[0].title, "Update erforderlich");
  EXPECT_EQ(desktop.boxes.boxes[0].text,
            "Version 2026.9 ist seit 90 Tagen verfügbar.\n"
            "Bitte laden Sie die aktuelle Version über die Produktseite herunter.");
  EXPECT_EQ(urls.size(), 1U);  // the fetch failed, as without network
  // The own ID file was made first all the same, and no other.
  EXPECT_TRUE(fs::is_regular_file(program_folder() / "installation-id.txt"));
  EXPECT_TRUE(fs::is_empty(temp.path() / "Local/Programs/VelmoraSoftware/Nordlicht"));
}

TEST_F(StartupTest, TheNoticeShowsOverTheFinishedWindow) {
  manifest = R"({"version": "2026.9"})";
  QWidget* box_parent = nullptr;
  bool visible_at_box = false;
  int entries_at_box = -1;
  QString status_at_box;
  // The lambda reads parent and its two named children directly, so the test needs the box to have
  // the finished main window as its parent.
  desktop.on_box = [&](QWidget* parent) {
    box_parent = parent;
    visible_at_box = parent->isVisible();
    entries_at_box = parent->findChild<QTableView*>("listingTableView")->model()->rowCount();
    status_at_box = parent->findChild<QLabel*>("statusLabel")->text();
  };

  const StartedProgram program = start();

  ASSERT_NE(program.window, nullptr);
  EXPECT_EQ(box_parent, program.root.get());
  EXPECT_TRUE(visible_at_box);
  EXPECT_EQ(entries_at_box, 1);  // the own ID file
  EXPECT_TRUE(status_at_box.startsWith("1 gültige Kennung(en)")) << status_at_box.toStdString();
  ASSERT_EQ(desktop.boxes.boxes.size(), 1U);
  EXPECT_EQ(desktop.boxes.boxes[0].kind, "information");
  EXPECT_EQ(desktop.boxes.boxes[0].title, "Update verfügbar");
  EXPECT_EQ(
      desktop.boxes.boxes[0].text,
      "Version 2026.9 ist verfügbar. Über „Update und Download“ öffnen Sie die Produktseite.");
  // Exactly one fetch was made, for the manifest address.
  EXPECT_EQ(urls, std::vector<std::string>{MANIFEST_URL});
  EXPECT_TRUE(fs::is_regular_file(program_folder() / "update-state.json"));
}

// Stands in for a window manager on Linux: it places the main window only when the window is
// first exposed, after show() has returned, as a window manager does when it maps a window.
class PlacingWindowManager final : public QObject {
 public:
  // Installs itself on the whole application so it sees the expose events of every window, and the
  // destructor removes it again. Copying is deleted, so only one instance installs and removes the
  // filter.
  explicit PlacingWindowManager(QPoint frame_position) : frame_position_(frame_position) {
    qApp->installEventFilter(this);
  }
  ~PlacingWindowManager() override { qApp->removeEventFilter(this); }
  PlacingWindowManager(const PlacingWindowManager&) = delete;
  PlacingWindowManager& operator=(const PlacingWindowManager&) = delete;

 protected:
  // Acts only on the first Expose of a QWindow with the main window's title and moves that
  // window's frame once. Returning false lets every event go on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!placed_ && event->type() == QEvent::Expose && window != nullptr &&
        window->title() == QStringLiteral("Tessaroll")) {
      placed_ = true;
      window->setFramePosition(frame_position_);
    }
    return false;
  }

 private:
  QPoint frame_position_;
  bool placed_ = false;
};

// The notice is a real message box over the real window: centred over the window's frame where
// the window finally stands, not where it was before the window manager placed it.
TEST_F(StartupTest, TheNoticeStandsCentredOverTheWindowAsItFinallyStands) {
  manifest = R"({"version": "2026.9"})";
  // A position 60 by 40 pixels inside the available area that the test can recognise once the
  // window stands there.
  const QPoint placed =
      QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(60, 40);
  const PlacingWindowManager window_manager(placed);
  QRect box;
  QRect window;
  int polls = 0;
  QTimer poll;
  // Each 10 ms tick looks for a visible modal QMessageBox; ticks before the box appears do nothing
  // and are not counted.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr || !shown->isVisible()) {
      return;
    }
    // Once the window manager has placed the window (or after three seconds), look and close.
    window = shown->parentWidget()->window()->frameGeometry();
    // polls counts only the ticks while the box is up and the window is not yet placed. After 300
    // such ticks the test measures anyway, and the position check below then fails.
    if (window.topLeft() != placed && ++polls < 300) {
      return;
    }
    box = shown->frameGeometry();
    // The box is closed only after both geometries are taken, so the measurements describe the
    // open box.
    shown->close();
  });
  poll.start(10);

  QtDesktop real_desktop;
  const StartedProgram program = start_program(
      real_desktop, [this](const std::string&) { return manifest; }, clock);
  poll.stop();

  ASSERT_NE(program.window, nullptr);
  ASSERT_FALSE(box.isNull()) << "no box was shown";
  EXPECT_EQ(window.topLeft(), placed);
  // The window measured while the box was open is the returned root, at the same frame geometry.
  EXPECT_EQ(program.root->frameGeometry(), window);
  const QPoint off = box.center() - window.center();
  EXPECT_LE(std::abs(off.x()), 1) << "box " << box.x() << "," << box.y() << " " << box.width()
                                  << "x" << box.height() << ", window " << window.x() << ","
                                  << window.y() << " " << window.width() << "x" << window.height();
  EXPECT_LE(std::abs(off.y()), 1);
}

// A version of a thousand characters would widen a box past the screen: the boxes show its
// beginning and its end.
TEST_F(StartupTest, AVeryLongVersionIsShortenedInTheBoxes) {
  // The version has 1000 characters: 996 zeros, then 2027. The expected text keeps the first 32
  // and the last 31 characters (32 zeros, then 27 zeros and 2027) joined by one ellipsis, 64
  // characters in all.
  const std::string version = std::string(996, '0') + "2027";
  const QString shown = QString(32, QLatin1Char('0')) + QStringLiteral("…") +
                        QString(27, QLatin1Char('0')) + QStringLiteral("2027");
  const struct {
    const char* what;
    std::string state;
    QString text;
  } cases[] = {
      {"notice", R"({"last_check": "2026-09-01"})",
       "Version " + shown +
           " ist verfügbar. Über „Update und Download“ öffnen Sie die Produktseite."},
      {"refusal",
       R"({"last_check": "2026-09-01", "newer_version": ")" + version +
           R"(", "first_newer_seen": "2026-06-05T08:00:00+00:00"})",
       "Version " + shown +
           " ist seit 90 Tagen verfügbar.\n"
           "Bitte laden Sie die aktuelle Version über die Produktseite herunter."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp.write("Local/VelmoraSoftware/Tessaroll/update-state.json", c.state);
    manifest = R"({"version": ")" + version + R"("})";
    // The list is cleared for each case, because the fixture's desktop keeps the boxes of the
    // previous start.
    desktop.boxes.boxes.clear();
    const StartedProgram program = start();
    ASSERT_EQ(desktop.boxes.boxes.size(), 1U);
    EXPECT_EQ(desktop.boxes.boxes[0].text, c.text);
  }
}

TEST(WebAddresses, TheManifestLiesBesideTheProductPage) {
  EXPECT_EQ(MANIFEST_URL, PRODUCT_URL + "update.json");
  EXPECT_TRUE(MANIFEST_URL.starts_with("https://"));
  EXPECT_TRUE(MANIFEST_URL.ends_with("/velmora-software/Tessaroll/update.json"));
}

TEST_F(StartupTest, WithoutNewsTheWindowOpensWithoutABox) {
  // This manifest version leads to no notice, so the window opens visible and no box appears.
  manifest = R"({"version": "2026.08.17.11"})";
  const StartedProgram program = start();
  ASSERT_NE(program.window, nullptr);
  EXPECT_TRUE(program.root->isVisible());
  EXPECT_EQ(program.root->windowTitle(), "Tessaroll");
  EXPECT_TRUE(desktop.boxes.boxes.empty());
}

TEST_F(StartupTest, AnOwnIdThatCannotBeCreatedIsReportedAndTheStartGoesOn) {
  // A file at the path where the program data folder must be created makes the ID file impossible
  // to create.
  temp.write("Local/VelmoraSoftware", "a file where the program data folder must go");
  const StartedProgram program = start();
  ASSERT_NE(program.window, nullptr) << "the start goes on";
  ASSERT_EQ(desktop.boxes.boxes.size(), 1U);
  const auto& box = desktop.boxes.boxes[0];
  EXPECT_EQ(box.kind, "error");
  EXPECT_EQ(box.title, "Installationskennung");
  const QString path =
      QString::fromStdString(platform::path_to_utf8(program_folder() / "installation-id.txt"));
  EXPECT_TRUE(box.text.contains("Datei: " + path)) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("Grund: Ein Teil des Pfades ist kein Ordner"))
      << box.text.toStdString();
  EXPECT_TRUE(box.text.endsWith("Tessaroll startet trotzdem.")) << box.text.toStdString();
}

}  // namespace
}  // namespace tessaroll
