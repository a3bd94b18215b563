#include "app/read_only_field.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QVariant>

namespace tessaroll {

namespace {

// Qt's own interface for a line edit is not public, so the field brings its own: a text field
// (the role of an entry) that is read-only and not editable, whose value is its text, and whose
// text a screen reader can walk through by character, word and line. It offers no editing.
class ReadOnlyFieldInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReadOnlyFieldInterface(QLineEdit* field)
      : QAccessibleWidget(field, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Value ? field()->text() : QAccessibleWidget::text(type);
  }

  // QAccessibleTextInterface. Offsets count UTF-16 units, as QLineEdit's do.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && field()->hasSelectedText()) {
      *start = field()->selectionStart();
      *end = field()->selectionEnd();
    }
  }
  int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) {
      field()->deselect();
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      field()->setSelection(start, end - start);
    }
  }
  int cursorPosition() const override { return field()->cursorPosition(); }
  void setCursorPosition(int position) override { field()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    return start < 0 || end < start ? QString() : field()->text().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(field()->text().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = field()->text();
    if (offset < 0 || offset >= shown.size()) {
      return {};
    }
    // The text stands on one line: a character lies as far from the cursor (the middle of the
    // cursor's rectangle) as the text between them is wide.
    const QFontMetrics metrics = field()->fontMetrics();
    const QRectF cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const int x = qRound(cursor.center().x()) + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(field()->cursorPosition()));
    const QRect local(x, qRound(cursor.y()), metrics.horizontalAdvance(shown.at(offset)),
                      qRound(cursor.height()));
    return {field()->mapToGlobal(local.topLeft()), local.size()};
  }
  int offsetAtPoint(const QPoint& point) const override {
    return field()->cursorPositionAt(field()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int end) override {
    field()->setCursorPosition(end);
    field()->setCursorPosition(start);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* field_interface(const QString&, QObject* object) {
  if (auto* field = qobject_cast<ReadOnlyField*>(object)) {
    return new ReadOnlyFieldInterface(field);
  }
  return nullptr;
}

}  // namespace

ReadOnlyField::ReadOnlyField(QWidget* parent) : QLineEdit(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(field_interface);
    return true;
  }();
  (void)installed;
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
}

bool ReadOnlyField::cut_off() const {
  // The room that QLineEdit gives its text: the style's contents rectangle less the text
  // margins and QLineEdit's own 2 pixels on either side. The text scrolls once it needs more
  // than that, counting the cursor's width and one pixel.
  constexpr int LINE_EDIT_MARGIN = 2;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                             .marginsRemoved(textMargins());
  const int room = contents.width() - 2 * LINE_EDIT_MARGIN;
  const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
  return fontMetrics().horizontalAdvance(text()) + 1 + cursor > room;
}

bool ReadOnlyField::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) {
    return QLineEdit::event(event);
  }
  const auto* help = static_cast<QHelpEvent*>(event);
  if (cut_off()) {
    QToolTip::showText(help->globalPos(), text(), this, rect());
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

}  // namespace tessaroll
