// A label that only decorates: it is drawn like any label, but assistive technology skips it,
// so a screen reader does not read its symbol out ("white diamond").
#pragma once

#include <QLabel>

namespace tessaroll {

class DecorativeLabel final : public QLabel {
  Q_OBJECT

 public:
  DecorativeLabel(const QString& text, QWidget* parent);
};

}  // namespace tessaroll
