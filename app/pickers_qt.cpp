/*
 * Shows Qt's folder and save-file pickers and hands back the chosen path, or no value when the
 * user cancels.
 */
#include <QFileDialog>

#include "app/pickers.h"

namespace tessaroll {

std::optional<QString> pick_folder(QWidget* parent, const QString& title,
                                   const QString& initial_folder) {
  const QString folder = QFileDialog::getExistingDirectory(parent, title, initial_folder);
  // QFileDialog returns an empty string when the user cancels, so an empty result means no choice.
  if (folder.isEmpty()) {
    return std::nullopt;
  }
  return folder;
}

std::optional<QString> pick_save_file(QWidget* parent, const SaveFileRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt appends this suffix when the typed name has none, so "liste" becomes "liste.csv".
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.setNameFilter(request.filter);
  dialog.selectFile(request.initial_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst();
}

}  // namespace tessaroll
