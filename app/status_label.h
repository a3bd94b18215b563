// The status line: one line that never wraps and never asks for the whole width of its text.
// A text that does not fit is cut at the end with "…", anew whenever the width changes, and the
// whole text is always the label's tool tip. For screen readers its name is "Statuszeile" and
// its description the whole text.
#pragma once

#include <QLabel>

namespace tessaroll {

class StatusLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit StatusLabel(QWidget* parent);

  // Shows `text` (plain text, one line) and makes it the tool tip and the description.
  void show_text(const QString& text);

  // What the label shows at its current width: the whole text, or its start with "…".
  QString shown_text() const;

  // A few characters are enough to stay usable, and the label asks for no more: the whole text
  // would make the window as wide as the status (the label takes whatever width is left over).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaroll
