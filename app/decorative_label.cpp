#include "app/decorative_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tessaroll {

namespace {

// Qt has no "presentation only" flag for a widget. What the platforms' bridges skip is an
// object that is not showing: the Windows automation tree leaves it out, and on Linux it is a
// nameless filler that is not visible. So the label says just that about itself: no name, no
// description, the blank-space role, and invisible.
class DecorationInterface final : public QAccessibleWidget {
 public:
  explicit DecorationInterface(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Whitespace) {}

  QString text(QAccessible::Text) const override { return {}; }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    state.focusable = false;
    return state;
  }
};

QAccessibleInterface* decoration_interface(const QString&, QObject* object) {
  if (auto* label = qobject_cast<DecorativeLabel*>(object)) {
    return new DecorationInterface(label);
  }
  return nullptr;
}

}  // namespace

DecorativeLabel::DecorativeLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  static const bool installed = [] {
    QAccessible::installFactory(decoration_interface);
    return true;
  }();
  (void)installed;
  setFocusPolicy(Qt::NoFocus);
}

}  // namespace tessaroll
