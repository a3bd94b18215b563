// What the toolkit itself shows and keeps: its texts in German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "app/toolkit_translations.h"
#include "tests/support/temp_folder.h"

namespace tessaroll {
namespace {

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
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)}));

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

}  // namespace
}  // namespace tessaroll
