#include "app/desktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include "app/pickers.h"

namespace tessaroll {

namespace {

// A message box that stands in the middle of the screen when its owner is not on the screen:
// the toolkit would centre it on the owner's unshown geometry, in the screen's top-left corner.
// Before the main window is shown (an own ID that cannot be created, a refused start) that is
// the case.
class PlacedMessageBox final : public QMessageBox {
 public:
  PlacedMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner)
      : QMessageBox(icon, title, text, QMessageBox::Ok, owner) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box and places it over its owner
    const QWidget* owner = parentWidget();
    if (owner != nullptr && owner->window()->isVisible()) {
      return;
    }
    if (const QScreen* on = screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(on->availableGeometry().center());
      move(frame.topLeft());
    }
  }
};

void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
  PlacedMessageBox box(icon, title, text, parent);
  box.exec();
}

}  // namespace

QtDesktop::QtDesktop() {
  // A folder below a device file can never be created, not even by an administrator: every
  // write of such settings fails quietly, and every read finds nothing.
  // (Only the native format: on Windows it is the registry and ignores the path, while the
  // INI format there would make the folder on the current drive.)
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

std::optional<QString> QtDesktop::choose_folder(QWidget* parent, const QString& title,
                                                const QString& initial_folder) {
  return pick_folder(parent, title, initial_folder);
}

std::optional<QString> QtDesktop::choose_save_file(QWidget* parent,
                                                   const SaveFileRequest& request) {
  return pick_save_file(parent, request);
}

void QtDesktop::show_information(QWidget* parent, const QString& title, const QString& text) {
  show_box(QMessageBox::Information, parent, title, text);
}

void QtDesktop::show_error(QWidget* parent, const QString& title, const QString& text) {
  show_box(QMessageBox::Critical, parent, title, text);
}

void QtDesktop::open_url(const QString& url) {
  QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace tessaroll
