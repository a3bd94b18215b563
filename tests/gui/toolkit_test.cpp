// What the toolkit itself shows and keeps: its texts in German, where its boxes stand, and no
// settings of its pickers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <filesystem>

#include "app/desktop.h"
#include "app/toolkit_translations.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

QString qpath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// Leaves the application without the translations a test installed.
class ToolkitTranslationsTest : public ::testing::Test {
 protected:
  ~ToolkitTranslationsTest() override {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }

  static QString button_text(QMessageBox::StandardButton which) {
    QMessageBox box;
    box.setStandardButtons(which);
    return box.button(which)->text();
  }

  TempFolder temp;
};

TEST_F(ToolkitTranslationsTest, FolderNextToTheProgramComesFirst) {
  EXPECT_EQ(toolkit_translation_folders(),
            (QStringList{QCoreApplication::applicationDirPath() + "/translations",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)}));
}

// A folder without the file, or with a damaged one, is passed over for the next.
TEST_F(ToolkitTranslationsTest, StandardButtonsPickersAndTheReplaceQuestionAreGerman) {
  ASSERT_EQ(button_text(QMessageBox::Cancel), "Cancel") << "no translation before";
  temp.write("damaged/qtbase_de.qm", "not a translation catalogue");
  ASSERT_TRUE(
      install_toolkit_translations({qpath(temp.path() / "missing"), qpath(temp.path() / "damaged"),
                                    QCoreApplication::applicationDirPath() + "/translations"}));

  EXPECT_EQ(button_text(QMessageBox::Cancel), "Abbrechen");
  EXPECT_EQ(button_text(QMessageBox::Yes), "&Ja");
  EXPECT_EQ(button_text(QMessageBox::No), "&Nein");
  EXPECT_EQ(button_text(QMessageBox::Save), "Speichern");
  struct Text {
    const char* context;
    const char* source;
    const char* german;
  };
  for (const Text& text : {
           Text{"QFileDialog", "%1 already exists.\nDo you want to replace it?",
                "Die Datei %1 existiert bereits.\nSoll sie überschrieben werden?"},
           Text{"QFileDialog", "File &name:", "Datei&name:"},
           Text{"QFileDialog", "Look in:", "Suchen in:"},
           Text{"QFileDialog", "Create New Folder", "Neuen Ordner erstellen"},
       }) {
    EXPECT_EQ(QCoreApplication::translate(text.context, text.source).toStdString(), text.german);
  }
}

TEST_F(ToolkitTranslationsTest, WithoutACatalogueTheTextsStayAsTheyAre) {
  temp.write("damaged/qtbase_de.qm", "");
  EXPECT_FALSE(install_toolkit_translations(
      {qpath(temp.path() / "missing"), qpath(temp.path() / "damaged")}));
  EXPECT_EQ(button_text(QMessageBox::Cancel), "Cancel");
  EXPECT_TRUE(qApp->findChildren<QTranslator*>().isEmpty()) << "nothing left behind";
}

// A box whose owner is on the screen stands over the owner; a box whose owner has not been shown
// yet (the refusal of a start, before the main window exists) stands in the middle of the
// screen, not in its top-left corner.
TEST(QtDesktopBoxes, StandOverTheOwnerOrInTheMiddleOfTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget shown_owner;
  shown_owner.setGeometry(screen.x() + 40, screen.y() + 30, 300, 200);
  shown_owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown_owner));
  QWidget hidden_owner;

  struct Case {
    const char* what;
    QWidget* owner;
    bool error;
    QPoint centre;
  };
  for (const Case& c :
       {Case{"hidden owner, error", &hidden_owner, true, screen.center()},
        Case{"hidden owner, information", &hidden_owner, false, screen.center()},
        Case{"no owner", nullptr, true, screen.center()},
        Case{"shown owner", &shown_owner, false, shown_owner.frameGeometry().center()}}) {
    QRect box;
    QString box_title;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      box = modal->frameGeometry();
      box_title = modal->windowTitle();
      modal->close();
    });
    QtDesktop desktop;
    if (c.error) {
      desktop.show_error(c.owner, QStringLiteral("Update erforderlich"), QStringLiteral("Text"));
    } else {
      desktop.show_information(c.owner, QStringLiteral("Update verfügbar"), QStringLiteral("Text"));
    }
    EXPECT_EQ(box_title, c.error ? "Update erforderlich" : "Update verfügbar") << c.what;
    EXPECT_LE((box.center() - c.centre).manhattanLength(), 4)
        << c.what << ": box at " << box.x() << "," << box.y() << " size " << box.width() << "x"
        << box.height();
  }
}

// Qt's file dialog writes its history and last folder into the user's toolkit settings when it
// closes; the program keeps no settings. Both pickers, picked or cancelled, leave the user's
// configuration folder as it was.
TEST(QtDesktopPickers, LeaveNoSettingsBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows uses the shell's own pickers, which never reach Qt's settings";
#endif
  const TempFolder temp;
  const std::filesystem::path config = temp.make_folder("config");
  const std::filesystem::path picked = temp.make_folder("picked");
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", config.string()).set("HOME", temp.path().string());
  // Qt reads the variable once per process; point its per-user settings where the variable
  // says, as a fresh process would find them.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qpath(config));
  ASSERT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
            qpath(config / "QtProject.conf"));

  QtDesktop desktop;
  const auto answer = [&](bool accept) {
    QTimer::singleShot(0, [&, accept] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (!accept) {
        dialog->reject();
        return;
      }
      if (dialog->acceptMode() == QFileDialog::AcceptSave) {
        dialog->selectFile(qpath(picked / "liste.csv"));
      } else {
        dialog->setDirectory(qpath(picked));
      }
      static_cast<QDialog*>(dialog)->accept();
    });
  };
  const SaveFileRequest request{QStringLiteral("UUID-Liste freiwillig speichern"),
                                QStringLiteral("csv"), QStringLiteral("liste.csv"),
                                QStringLiteral("CSV-Datei (*.csv)")};
  answer(true);
  EXPECT_EQ(desktop.choose_folder(nullptr, QStringLiteral("Lokalen Suchordner wählen"),
                                  qpath(temp.path())),
            qpath(picked));
  answer(false);
  EXPECT_EQ(desktop.choose_folder(nullptr, QStringLiteral("Lokalen Suchordner wählen"),
                                  qpath(temp.path())),
            std::nullopt);
  answer(true);
  EXPECT_EQ(desktop.choose_save_file(nullptr, request), qpath(picked / "liste.csv"));
  answer(false);
  EXPECT_EQ(desktop.choose_save_file(nullptr, request), std::nullopt);

  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    written.push_back(entry.path().lexically_relative(temp.path()).string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"config", "picked"}));
}

}  // namespace
}  // namespace tessaroll
