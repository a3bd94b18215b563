// A single-line text field that shows a text and cannot be edited: the text can be selected and
// copied with the keyboard, there is no context menu, and assistive technology hears a field that
// is read-only (Qt reports every line edit as editable too, read-only or not). A text too long for
// the field shows whole as its tool tip; a text that fits has none.
#pragma once

#include <QLineEdit>

namespace tessaroll {

class ReadOnlyField final : public QLineEdit {
  Q_OBJECT

 public:
  explicit ReadOnlyField(QWidget* parent);

  // Whether the text needs more width than the field shows, so that part of it is out of sight.
  bool cut_off() const;

 protected:
  bool event(QEvent* event) override;
};

}  // namespace tessaroll
