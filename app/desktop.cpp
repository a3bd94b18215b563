#include "app/desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QMargins>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "app/pickers.h"

namespace tessaroll {

namespace {

// The margins that a window's frame adds around it: none until the window manager has framed it.
QMargins frame_margins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// A message box whose frame stands centred over its owner's frame, or in the middle of the
// screen when its owner is not on the screen (before the main window is shown: an own ID that
// cannot be created, a refused start). The toolkit would centre it over the owner's inner area
// as the toolkit last knew it, which on Linux is not where the window manager puts a window
// that has just been shown, and over an unshown owner in the screen's top-left corner.
class PlacedMessageBox final : public QMessageBox {
 public:
  PlacedMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner)
      : QMessageBox(icon, title, text, QMessageBox::Ok, owner) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QScreen* on = owner != nullptr && owner->isVisible() ? owner->screen() : screen();
    if (on == nullptr) {
      return;
    }
    const QRect area = on->availableGeometry();
    const QRect over = owner != nullptr && owner->isVisible() ? owner->frameGeometry() : area;
    // Not framed yet, the box is given its owner's frame, as the window manager will frame it
    // alike.
    QMargins margins = frame_margins(this);
    if (margins.isNull() && owner != nullptr && owner->isVisible()) {
      margins = frame_margins(owner);
    }
    QRect frame(QPoint(), size().grownBy(margins));
    frame.moveTopLeft(over.topLeft() + QPoint((over.width() - frame.width()) / 2,
                                              (over.height() - frame.height()) / 2));
    // All of it on the screen, its title bar first.
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    // move() places the frame as far as the box knows its own frame; the inner area is what
    // stays where it is put.
    const QPoint inner = frame.topLeft() + QPoint(margins.left(), margins.top());
    move(inner - (geometry().topLeft() - pos()));
  }
};

// A window that has just been shown is placed by the window manager in its own time; until the
// window is exposed its position is not final. Waits for that (user input waits too), at most
// for a while, so a box shown right after the window stands over it where it finally stands.
void wait_until_placed(QWidget* window) {
  QWindow* handle = window->windowHandle();
  if (handle == nullptr || !window->isVisible() || handle->isExposed()) {
    return;
  }
  QTimer wake;  // so that waiting for events never outlasts the deadline
  wake.start(20);
  const QDeadlineTimer deadline(2000);
  while (!handle->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  // What came with the exposure: the final geometry.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void show_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
  if (parent != nullptr) {
    wait_until_placed(parent->window());
  }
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
