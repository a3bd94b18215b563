// Saving the listing from the window: the picker's request, the written file, the status line
// and the boxes, and what a cancel or a failure leaves behind.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/file_size_limit.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>

#include "app/desktop.h"
#include "app/save_listing.h"
#include "app/tessaroll_app.h"
#include "export/csv_text.h"
#include "export/json_text.h"
#include "platform/path_text.h"
#include "tests/gui/scripted_desktop.h"
#include "tests/support/scoped_env.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using platform::CivilTime;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScriptedDesktop;
using testing::TempFolder;

// These tests drive the window's save buttons against a scripted desktop and check the save
// picker's request, the written file, the status line and the message boxes. The fixture builds a
// TessarollApp on a plain root widget. The desktop answers each picker from the queued
// save_answers, records every request in save_requests, and logs each box in boxes. The stepping
// clock gives each time query its own moment. The last test instead opens the real Qt picker and
// answers it from a zero-delay timer. This is the text every successful save must show in its
// information box.
const QString SAVED_TEXT = QStringLiteral(
    "Die Liste wurde lokal gespeichert. Du entscheidest selbst, ob und wie du sie weitergibst.");

// Answers with the given moments in turn, then keeps the last one.
class SteppingClock final : public platform::Clock {
 public:
  // The deque must hold at least one moment, because local_now reads front() without checking.
  explicit SteppingClock(std::deque<CivilTime> moments) : moments_(std::move(moments)) {}
  CivilTime local_now() const override {
    const CivilTime now = moments_.front();
    // The last moment is never popped, so any later query repeats it instead of running past the
    // end.
    if (moments_.size() > 1) {
      moments_.pop_front();
    }
    return now;
  }
  // UTC time reads the same queue, so a UTC query also uses up a moment.
  CivilTime utc_now() const override { return local_now(); }

 private:
  // This is mutable because local_now is const yet removes the moment it returns.
  mutable std::deque<CivilTime> moments_;
};

// Converting through UTF-8 lets names such as "Jörg" reach the picker answer with the same
// characters.
QString qpath(const fs::path& path) {
  return QString::fromStdString(platform::path_to_utf8(path));
}

// This counts only the direct entries of the folder. Tests use it to show that no temporary or
// extra file is left beside the target.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Each test gets a fresh temporary tree, an output folder, a scripted desktop and a clock. Both
// the desktop and the clock outlive any app opened on them.
class ExportTest : public ::testing::Test {
 protected:
  // The folders the app scans are placed under the temporary folder, so only the files written by
  // the test can enter the listing. This has to happen before open().
  ExportTest() { env.base_folders_below(temp.path()); }

  // A window whose listing holds two IDs.
  TessarollApp& open_with_two_ids() {
    // One folder name holds a comma and the other a non-ASCII letter. The second ID ends in CRLF.
    // The tests still expect both rows to be listed.
    temp.write("Local/Programs/VelmoraSoftware/Zeta, Ltd/installation-id.txt",
               "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c");
    temp.write(platform::utf8_to_path("Roaming/VelmoraSoftware/Ärger/installation-id.txt"),
               "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d\r\n");
    return open();
  }

  // A second call replaces the app, but the desktop records and the clock position carry over.
  TessarollApp& open() {
    app = std::make_unique<TessarollApp>(&root, desktop, clock);
    return *app;
  }

  // Buttons are found by object name. A failed ASSERT here only leaves this helper, so the calling
  // test goes on with the failure recorded.
  void click(const char* button) {
    QPushButton* widget = root.findChild<QPushButton*>(QString::fromUtf8(button));
    ASSERT_NE(widget, nullptr) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
  }

  // This reads the label the app shows as its status line.
  QString status() { return root.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(); }

  TempFolder temp;
  // The initializer uses temp, which works only because temp is declared and built before this
  // member.
  const fs::path out = temp.make_folder("Ausgabe");
  ScopedEnv env;
  QWidget root;
  ScriptedDesktop desktop;
  // The first two moments name the picker's offered files for the two clicks in the CSV and JSON
  // test, and the third is used for created_at. The third differs from its expected value only in
  // its 500000 field.
  SteppingClock clock{{CivilTime{2026, 8, 17, 9, 5, 0, 0, 120},
                       CivilTime{2026, 8, 17, 9, 6, 0, 0, 120},
                       CivilTime{2026, 8, 17, 9, 7, 30, 500000, 120}}};
  // Declared last, so it is destroyed first, while the root, desktop and clock it was given still
  // exist.
  std::unique_ptr<TessarollApp> app;
};

TEST_F(ExportTest, EmptyListingShowsABoxAndNoPicker) {
  open();
  ASSERT_TRUE(app->listing().empty());
  const QString before = status();
  click("csvButton");
  click("jsonButton");

  // With nothing to save, neither button opens the picker. Each click gives exactly one
  // information box instead.
  EXPECT_TRUE(desktop.save_requests.empty());
  ASSERT_EQ(desktop.boxes.size(), 2U);
  for (const ScriptedDesktop::Box& box : desktop.boxes) {
    EXPECT_EQ(box.kind, "information");
    EXPECT_EQ(box.title, "Keine Kennungen");
    EXPECT_EQ(box.text, "Es gibt keine gültigen Kennungen zum Speichern.");
  }
  EXPECT_EQ(status(), before);
}

TEST_F(ExportTest, ButtonsSaveTheListingAsCsvAndJson) {
  open_with_two_ids();
  ASSERT_EQ(app->listing().size(), 2U);

  // An answer must be queued before the click, because the scripted picker takes its reply from
  // this queue.
  desktop.save_answers.push_back(qpath(out / "liste.csv"));
  click("csvButton");
  ASSERT_EQ(desktop.save_requests.size(), 1U);
  EXPECT_EQ(desktop.save_requests[0].title, "UUID-Liste freiwillig speichern");
  EXPECT_EQ(desktop.save_requests[0].default_suffix, "csv");
  // The offered name is built from the first clock moment as year-month-day_hourminute plus the
  // button's suffix.
  EXPECT_EQ(desktop.save_requests[0].initial_name, "uuid-liste-2026-08-17_0905.csv");
  EXPECT_EQ(desktop.save_requests[0].filter, "CSV-Datei (*.csv)");
  // The file must match the exporter's text byte for byte, so the save adds or drops nothing.
  EXPECT_EQ(read_file(out / "liste.csv"), list_export::csv_text(app->listing()));
  EXPECT_EQ(status(), "2 Kennung(en) gespeichert: liste.csv");
  ASSERT_EQ(desktop.boxes.size(), 1U);
  EXPECT_EQ(desktop.boxes[0].kind, "information");
  EXPECT_EQ(desktop.boxes[0].title, "Gespeichert");
  EXPECT_EQ(desktop.boxes[0].text, SAVED_TEXT);

  // The offered name takes the time when the button is pressed, "created_at" the time when the
  // file is written, after the picker.
  desktop.save_answers.push_back(qpath(out / platform::utf8_to_path("Kennungen für Jörg.json")));
  // This click uses up the second moment for the offered name. Writing after the picker then takes
  // the third.
  click("jsonButton");
  ASSERT_EQ(desktop.save_requests.size(), 2U);
  EXPECT_EQ(desktop.save_requests[1].default_suffix, "json");
  EXPECT_EQ(desktop.save_requests[1].initial_name, "uuid-liste-2026-08-17_0906.json");
  EXPECT_EQ(desktop.save_requests[1].filter, "JSON-Datei (*.json)");
  const std::string json = read_file(out / platform::utf8_to_path("Kennungen für Jörg.json"));
  // The expected text is built with the 500000 field set to 0, so the written created_at must not
  // depend on that field.
  EXPECT_EQ(json, list_export::json_text(app->listing(), CivilTime{2026, 8, 17, 9, 7, 30, 0, 120}));
  EXPECT_NE(json.find("\"created_at\": \"2026-08-17T09:07:30+02:00\""), std::string::npos);
  EXPECT_EQ(status(), "2 Kennung(en) gespeichert: Kennungen für Jörg.json");
  ASSERT_EQ(desktop.boxes.size(), 2U);
  EXPECT_EQ(desktop.boxes[1].title, "Gespeichert");
  // Only the two chosen files exist, so no temporary file stayed behind after either save.
  EXPECT_EQ(entries_in(out), 2U);  // no temporary file left behind
}

TEST_F(ExportTest, RowsWithoutAnIdAreExportedAndCounted) {
  const std::vector<InstallationIdRow> rows = {
      {"Nordlicht Kartei", "", "Kennung fehlt", "C:\\Program Files\\Nordlicht Kartei"},
      {"QSL Dock Guard", "", "Kennung fehlt", "C:\\Users\\Jörg\\AppData\\Local\\Programs\\QSL"},
  };
  // save_listing is called directly here, with an ObservableText standing in for the window's
  // status line.
  ObservableText status_var(QStringLiteral("vorher"));
  desktop.save_answers.push_back(qpath(out / "fehlend.csv"));
  desktop.save_answers.push_back(qpath(out / "fehlend.json"));
  // The first queued answer goes to this CSV call and the second to the JSON call below.
  save_listing(&root, desktop, clock, rows, "csv", status_var);
  // The file has a header row and CRLF line ends, and the ID field is left empty. The doubled
  // backslashes are C++ escapes for single ones.
  EXPECT_EQ(read_file(out / "fehlend.csv"),
            "product,installation_id,format,relative_path\r\n"
            "Nordlicht Kartei,,Kennung fehlt,C:\\Program Files\\Nordlicht Kartei\r\n"
            "QSL Dock Guard,,Kennung fehlt,C:\\Users\\Jörg\\AppData\\Local\\Programs\\QSL\r\n");
  // Rows without an ID still count, so the number in the status equals the row count.
  EXPECT_EQ(status_var.get(), "2 Kennung(en) gespeichert: fehlend.csv");

  save_listing(&root, desktop, clock, rows, "json", status_var);
  const std::string json = read_file(out / "fehlend.json");
  std::size_t empty_ids = 0;
  // The search restarts one past each hit, so every empty ID field is counted exactly once.
  for (std::size_t at = json.find("\"installation_id\": \"\","); at != std::string::npos;
       at = json.find("\"installation_id\": \"\",", at + 1)) {
    ++empty_ids;
  }
  EXPECT_EQ(empty_ids, 2U);
  EXPECT_EQ(status_var.get(), "2 Kennung(en) gespeichert: fehlend.json");
  // Each of the two saves adds one box.
  EXPECT_EQ(desktop.boxes.size(), 2U);
}

TEST_F(ExportTest, CancelWritesNothingAndKeepsTheStatus) {
  open_with_two_ids();
  const QString before = status();
  // A nullopt answer acts as a cancelled picker.
  desktop.save_answers.push_back(std::nullopt);
  desktop.save_answers.push_back(std::nullopt);
  click("csvButton");
  click("jsonButton");

  EXPECT_EQ(desktop.save_requests.size(), 2U);
  // Both pickers were shown, yet the output folder stays empty and the status unchanged.
  EXPECT_EQ(entries_in(out), 0U);
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(ExportTest, ReplacingAFileReplacesItsWholeContentAndASecondExportWritesTheSame) {
  open_with_two_ids();
  // The old file is far longer than the new text. An equal result afterwards shows that no tail of
  // the old content survived.
  const fs::path target = temp.write("Ausgabe/liste.csv", "alt\r\n" + std::string(10000, 'x'));
  desktop.save_answers.push_back(qpath(target));
  desktop.save_answers.push_back(qpath(out / "nochmal.csv"));
  click("csvButton");
  click("csvButton");

  const std::string first = read_file(target);
  EXPECT_EQ(first, list_export::csv_text(app->listing()));
  // Saving the same listing twice gives identical bytes.
  EXPECT_EQ(read_file(out / "nochmal.csv"), first);
  // Only the replaced file and the new one exist.
  EXPECT_EQ(entries_in(out), 2U);
  EXPECT_EQ(status(), "2 Kennung(en) gespeichert: nochmal.csv");
}

TEST_F(ExportTest, FailedSaveShowsAnErrorAndKeepsTheOldFileAndTheStatus) {
  open_with_two_ids();
  const fs::path locked = temp.make_folder("Gesperrt");
  const fs::path target = temp.write("Gesperrt/liste.json", "alt");
  temp.set_permissions(target, fs::perms::owner_read);
  // Read and execute rights let the folder be listed and its file read, but not let a file be
  // created there.
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Some accounts bypass file permissions, and then no denial would happen and the case would test
  // nothing.
  ASSERT_FALSE(testing::may_write(locked))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  const QString before = status();

  // The box names the real reason, and it speaks of an existing file only where there was one.
  const char* const unchanged = "Eine vorhandene Datei dieses Namens ist unverändert.";
  const char* const none_made = "Es wurde keine Datei dieses Namens angelegt.";
  struct Case {
    fs::path target;
    const char* reason;
    const char* ending;
  };
  std::vector<Case> cases = {
      {target, "Grund: Zugriff verweigert", unchanged},
      {temp.path() / "fehlt" / "liste.json", "Grund: Der Ordner existiert nicht", none_made},
  };
#ifndef _WIN32
  // A plain write would go into the FIFO; it is neither written nor replaced.
  const fs::path fifo = temp.path() / "fifo.json";
  // The named pipe is created with owner read and write only.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, "Grund: Das Ziel ist keine gewöhnliche Datei", unchanged});
  // /proc exists but takes no new file; the system answers "no such file" all the same.
  const bool has_proc = fs::is_directory("/proc/self");
  if (has_proc) {
    cases.push_back({"/proc/liste.json",
                     "Grund: In diesem Ordner lassen sich keine Dateien anlegen", none_made});
  }
#endif
  // Boxes are cleared and one answer is queued for each case, so each click must produce exactly
  // one error box.
  for (const Case& c : cases) {
    desktop.boxes.clear();
    desktop.save_answers.push_back(qpath(c.target));
    click("jsonButton");
    ASSERT_EQ(desktop.boxes.size(), 1U) << c.target;
    EXPECT_EQ(desktop.boxes[0].kind, "error");
    EXPECT_EQ(desktop.boxes[0].title, "Speichern fehlgeschlagen");
    // The path is shown with the platform's native separators.
    EXPECT_TRUE(
        desktop.boxes[0].text.contains("Datei: " + QDir::toNativeSeparators(qpath(c.target))))
        << desktop.boxes[0].text.toStdString();
    EXPECT_TRUE(desktop.boxes[0].text.contains(QString::fromUtf8(c.reason)))
        << desktop.boxes[0].text.toStdString();
    // The closing sentence follows a blank line and must match what existed at the target.
    EXPECT_TRUE(
        desktop.boxes[0].text.endsWith(QStringLiteral("\n\n") + QString::fromUtf8(c.ending)))
        << desktop.boxes[0].text.toStdString();
    EXPECT_EQ(status(), before);
  }
  // After all cases, the protected file still holds its old text and its folder holds nothing new.
  EXPECT_EQ(read_file(target), "alt");
  EXPECT_EQ(entries_in(locked), 1U);
  // The missing folder was not created on the way.
  EXPECT_FALSE(fs::exists(temp.path() / "fehlt"));
#ifndef _WIN32
  struct stat st {};
  EXPECT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The skip comes after every check, so FIFO failures above still fail the test.
  if (!has_proc) {
    GTEST_SKIP() << "no /proc on this machine: a folder that takes no new file is left out";
  }
#else
  // On Windows the denied-access and missing-folder cases have run, and the test then reports a
  // skip.
  GTEST_SKIP() << testing::SKIP_FIFOS;
#endif
}

// Where no new file can be put beside the old one (a folder without write access) the old one
// is written directly; a failure then cannot promise that it is unchanged.
TEST_F(ExportTest, FileInAFolderWithoutWriteAccessIsWrittenDirectly) {
  open_with_two_ids();
  const fs::path locked = temp.make_folder("Gesperrt");
  const fs::path target = temp.write("Gesperrt/liste.csv", "alt");
  // Only the folder is locked. The file itself stays writable, so a direct write is possible.
  temp.set_permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_FALSE(testing::may_write(locked))
      << "access must really be denied: run the tests without CAP_DAC_OVERRIDE (see README)";
  desktop.save_answers.push_back(qpath(target));
  click("csvButton");
  EXPECT_EQ(read_file(target), list_export::csv_text(app->listing()));
  EXPECT_EQ(status(), "2 Kennung(en) gespeichert: liste.csv");
  ASSERT_EQ(desktop.boxes.size(), 1U);
  // A direct write that succeeds is reported like any other save.
  EXPECT_EQ(desktop.boxes[0].text, SAVED_TEXT);

#ifdef _WIN32
  GTEST_SKIP() << "a failed direct write is made here with a limit on the file size, which "
                  "Windows does not have";
#else
  desktop.boxes.clear();
  desktop.save_answers.push_back(qpath(target));
  {
    // The size limit is scoped to this block, so only the JSON click writes under it.
    const testing::FileSizeLimit limit(10);
    ASSERT_TRUE(limit);
    click("jsonButton");
  }
  ASSERT_EQ(desktop.boxes.size(), 1U);
  EXPECT_EQ(desktop.boxes[0].kind, "error");
  EXPECT_TRUE(desktop.boxes[0].text.endsWith(QStringLiteral(
      "Die vorhandene Datei dieses Namens wurde direkt beschrieben und kann nun unvollständig "
      "sein.")))
      << desktop.boxes[0].text.toStdString();
  // The file is cut off at the limit, so its old content is already gone.
  EXPECT_EQ(read_file(target).size(), 10U);
  // The failure leaves the status from the last successful save.
  EXPECT_EQ(status(), "2 Kennung(en) gespeichert: liste.csv");
#endif
}

TEST_F(ExportTest, NameWithoutAUnicodeFormIsRefused) {
  open_with_two_ids();
  const QString before = status();
  // An unpaired surrogate, as a Windows name may hold: its UTF-8 form would name another file.
  desktop.save_answers.push_back(qpath(out) + QStringLiteral("/liste") + QChar(0xD800) +
                                 QStringLiteral(".csv"));
  // The name's UTF-8 form would point to another file, so the save must stop before anything is
  // written.
  click("csvButton");

  ASSERT_EQ(desktop.boxes.size(), 1U);
  EXPECT_EQ(desktop.boxes[0].kind, "error");
  EXPECT_EQ(desktop.boxes[0].title, "Speichern fehlgeschlagen");
  // The box shows the bad character as U+FFFD, not as the raw surrogate.
  EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("liste\uFFFD.csv")))
      << desktop.boxes[0].text.toStdString();
  EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("nicht als Unicode")));
  EXPECT_EQ(entries_in(out), 0U);
  EXPECT_EQ(status(), before);
}

// The real picker: a name typed without an extension gets the suffix of the button pressed,
// and replacing an existing file stays confirmed by the picker.
TEST(QtDesktopSavePicker, CarriesTheRequestAndAddsTheDefaultSuffix) {
#ifdef _WIN32
  // On Windows the test ends here.
  GTEST_SKIP() << "Windows has the shell's own save picker, not Qt's; a test cannot answer it";
#endif
  const TempFolder temp;
  QWidget parent;
  QtDesktop desktop;
  QString title;
  QStringList filters;
  QString suffix;
  QString offered;
  bool confirms_replacing = false;
  // choose_save_file blocks in the dialog's own event loop. A zero-delay timer runs inside that
  // loop, once the picker is the active modal widget.
  QTimer::singleShot(0, [&] {
    QFileDialog* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    suffix = dialog->defaultSuffix();
    // This is the file the picker preselects before the test types its own name.
    offered = dialog->selectedFiles().value(0);
    // This is true only in save mode with the replace confirmation left on.
    confirms_replacing = dialog->acceptMode() == QFileDialog::AcceptSave &&
                         !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    // The name has no extension, so the picker has to add the default suffix.
    dialog->selectFile(qpath(temp.path() / "liste"));
    // Accepting directly closes the dialog the way its save button would, without user input.
    static_cast<QDialog*>(dialog)->accept();  // as the "Speichern" button does
  });
  const std::optional<QString> chosen = desktop.choose_save_file(
      &parent,
      {QStringLiteral("UUID-Liste freiwillig speichern"), QStringLiteral("csv"),
       QStringLiteral("uuid-liste-2026-08-17_0905.csv"), QStringLiteral("CSV-Datei (*.csv)")});

  // The returned path ends in .csv, which proves the suffix was appended.
  EXPECT_EQ(chosen, qpath(temp.path() / "liste.csv"));
  EXPECT_EQ(title, "UUID-Liste freiwillig speichern");
  EXPECT_EQ(filters, QStringList{"CSV-Datei (*.csv)"});
  EXPECT_EQ(suffix, "csv");
  EXPECT_TRUE(offered.endsWith("/uuid-liste-2026-08-17_0905.csv")) << offered.toStdString();
  EXPECT_TRUE(confirms_replacing);
}

}  // namespace
}  // namespace tessaroll
