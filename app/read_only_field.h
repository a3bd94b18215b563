// A single-line text field that shows a text and cannot be edited: the text can be selected and
// copied with the keyboard, there is no context menu, and assistive technology hears a field that
// is read-only (Qt reports every line edit as editable too, read-only or not).
#pragma once

#include <QLineEdit>

namespace tessaroll {

class ReadOnlyField final : public QLineEdit {
  Q_OBJECT

 public:
  explicit ReadOnlyField(QWidget* parent);
};

}  // namespace tessaroll
