#include "app/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tessaroll {

std::optional<QString> QtDesktop::choose_folder(QWidget* parent, const QString& title,
                                                const QString& initial_folder) {
  const QString folder = QFileDialog::getExistingDirectory(parent, title, initial_folder);
  if (folder.isEmpty()) {
    return std::nullopt;
  }
  return folder;
}

std::optional<QString> QtDesktop::choose_save_file(QWidget* parent,
                                                   const SaveFileRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.setNameFilter(request.filter);
  dialog.selectFile(request.initial_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst();
}

void QtDesktop::show_information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void QtDesktop::show_error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void QtDesktop::open_url(const QString& url) {
  QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace tessaroll
