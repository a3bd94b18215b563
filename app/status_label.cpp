#include "app/status_label.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>

namespace tessaroll {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // It takes the width left over in its row and shows its text at the right end.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setAccessibleName(QStringLiteral("Statuszeile"));
}

void StatusLabel::show_text(const QString& text) {
  setText(text);
  setToolTip(text);
  // With a name of its own the label no longer reads out its text as the name; the whole text
  // is its description, and screen readers hear when it changes.
  setAccessibleDescription(text);
  QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&changed);
}

QString StatusLabel::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize StatusLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  return {fontMetrics().horizontalAdvance(QStringLiteral("0 gültige…")) + margins.left() +
              margins.right(),
          QLabel::sizeHint().height()};
}

QSize StatusLabel::minimumSizeHint() const {
  return sizeHint();
}

void StatusLabel::paintEvent(QPaintEvent*) {
  // The label's own painting would cut the text off at the edge, mid-word and without a sign.
  QPainter painter(this);
  style()->drawItemText(
      &painter, contentsRect(),
      static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt()), palette(),
      isEnabled(), shown_text(), foregroundRole());
}

}  // namespace tessaroll
