#include "app/desktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "app/pickers.h"

namespace tessaroll {

std::optional<QString> QtDesktop::choose_folder(QWidget* parent, const QString& title,
                                                const QString& initial_folder) {
  return pick_folder(parent, title, initial_folder);
}

std::optional<QString> QtDesktop::choose_save_file(QWidget* parent,
                                                   const SaveFileRequest& request) {
  return pick_save_file(parent, request);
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
