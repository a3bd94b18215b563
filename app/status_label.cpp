#include "app/status_label.h"

#include <QPainter>
#include <QStyle>

namespace tessaroll {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusLabel::show_text(const QString& text) {
  setText(text);
  setToolTip(text);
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
