#include "app/status_label.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace tessaroll {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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

QSize StatusLabel::minimumSizeHint() const {
  const QSize whole = QLabel::minimumSizeHint();
  const int few = fontMetrics().horizontalAdvance(QStringLiteral("0 gültige…"));
  return {std::min(whole.width(), few), whole.height()};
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
