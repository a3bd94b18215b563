/*
 * Tries each folder in order and installs the first German toolkit catalogue that both loads and
 * installs; later folders are then not looked at.
 */
#include "app/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tessaroll {

QStringList toolkit_translation_folders() {
  return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool install_toolkit_translations(const QStringList& folders) {
  for (const QString& folder : folders) {
    // The application object owns a translator that is kept.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"), folder) &&
        QCoreApplication::installTranslator(translator)) {
      return true;
    }
    delete translator;  // missing or damaged: try the next folder
  }
  return false;
}

}  // namespace tessaroll
