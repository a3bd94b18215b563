/*
 * Presents ListingTable to assistive technology as a table whose children are numbered (row + 1) ×
 * columns + column, so numbers below the column count are headings and the rest are cells, row by
 * row. ListingInterface creates heading and cell interfaces only when asked, registers them with
 * Qt's accessibility cache and keeps their ids by child number. A cached cell that no longer shows
 * its row and column is deleted and replaced. Parts hold a QPointer to the table and report
 * themselves invalid once it is gone. The factory is installed once, and the table's own focus and
 * selection events use accessible_child_number, so both sides number children the same way.
 */
#include "app/listing_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <map>

#include "app/listing_table.h"

namespace tessaroll {

namespace {

// A null table yields no interface rather than a query for nothing.
QAccessibleInterface* table_interface_of(ListingTable* table) {
  return table ? QAccessible::queryAccessibleInterface(table) : nullptr;
}

// Accessibility rectangles are in screen coordinates, so every local position is shifted by this
// origin.
QPoint global_origin_of(const QWidget* widget) {
  return widget->mapToGlobal(QPoint(0, 0));
}

// What a heading and a cell share: a part of the table without children or an object of its
// own, whose text is not edited.
class TablePart : public QAccessibleInterface {
 public:
  // The QPointer turns null when the table is destroyed, which every member checks before touching
  // the table.
  explicit TablePart(ListingTable* table) : table_(table) {}

  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // The parent is the table's own interface, taken from Qt's cache, not a stored pointer.
  QAccessibleInterface* parent() const override { return table_interface_of(table_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  QPointer<ListingTable> table_;
};

// The heading of one column.
class HeadingInterface final : public TablePart {
 public:
  HeadingInterface(ListingTable* table, int column) : TablePart(table), column_(column) {}

  int column() const noexcept { return column_; }

  // Checked against the model's current column count, so a heading made before a model change
  // reports invalid if its column is gone.
  bool isValid() const override { return table_ && column_ < table_->model()->columnCount(); }
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Name && table_
               ? table_->model()->headerData(column_, Qt::Horizontal).toString()
               : QString();
  }
  QRect rect() const override {
    if (!table_) {
      return {};
    }
    const QHeaderView* headings = table_->horizontalHeader();
    // sectionViewportPosition already allows for horizontal scrolling. Example: headings at global
    // (100, 50), column 1 at viewport position 160 and 120 wide gives (260, 50) with size 120 ×
    // the heading row's height.
    return {global_origin_of(headings) + QPoint(headings->sectionViewportPosition(column_), 0),
            QSize(headings->sectionSize(column_), headings->height())};
  }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override {
    QAccessible::State state;
    // A hidden heading row makes every heading invisible; the model's column count does not
    // change.
    state.invisible = !table_ || !table_->horizontalHeader()->isVisible();
    return state;
  }

 private:
  int column_;
};

// One cell; its heading is the heading of its column, and it has no row heading.
class CellInterface final : public TablePart, public QAccessibleTableCellInterface {
 public:
  // The persistent index follows the model and becomes invalid on a reset, which is how a stale
  // cell is recognised.
  CellInterface(ListingTable* table, const QModelIndex& index) : TablePart(table), index_(index) {}

  // Lets the table tell whether a cached cell still stands at the child number it was stored
  // under.
  bool shows(int row, int column) const {
    return index_.isValid() && index_.row() == row && index_.column() == column;
  }

  bool isValid() const override { return table_ && index_.isValid(); }
  QString text(QAccessible::Text type) const override {
    if (!isValid()) {
      return {};
    }
    if (type == QAccessible::Description) {
      return index_.data(Qt::AccessibleDescriptionRole).toString();
    }
    if (type != QAccessible::Name) {
      return {};
    }
    const QString spoken = index_.data(Qt::AccessibleTextRole).toString();
    // The model supplies a spoken text only where the display text reads badly, such as "keine
    // Kennung" for an empty identifier shown as a dash; every other cell speaks its display text.
    return spoken.isEmpty() ? index_.data(Qt::DisplayRole).toString() : spoken;
  }
  QRect rect() const override {
    if (!isValid()) {
      return {};
    }
    const QRect local = table_->visualRect(index_);
    // An index without a place in the view gives a null rectangle, which is passed on as empty
    // instead of being shifted to the viewport's origin.
    return local.isNull() ? QRect() : local.translated(global_origin_of(table_->viewport()));
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      return state;
    }
    const QRect seen(global_origin_of(table_->viewport()), table_->viewport()->size());
    // A cell scrolled out of the viewport is invisible even though it still exists in the model.
    state.invisible = !seen.intersects(rect());
    state.selectable = true;
    state.focusable = true;
    state.extSelectable = table_->selectionMode() == QAbstractItemView::ExtendedSelection;
    state.selected = isSelected();
    state.focused = table_->currentIndex() == index_;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  // QAccessibleTableCellInterface
  bool isSelected() const override {
    // The view selects whole rows, so every cell of a selected row reports itself selected.
    return isValid() && table_->selectionModel()->isSelected(index_);
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* listing = table();
    if (!isValid() || listing == nullptr) {
      return {};
    }
    // Because headings come first, a column's heading has the column's number as its child number.
    return {listing->child(index_.column())};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return index_.column(); }
  int rowIndex() const override { return index_.row(); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return table_interface_of(table_); }

 private:
  QPersistentModelIndex index_;
};

// The table itself: a widget with the table role, whose children are its headings and cells.
// Rows are selected whole, as the view selects them; columns cannot be selected.
class ListingInterface final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ListingInterface(ListingTable* table) : QAccessibleWidget(table, QAccessible::Table) {}

  // Removes the cache entries this interface created, so none outlive it.
  ~ListingInterface() override { forget_children(); }
  ListingInterface(const ListingInterface&) = delete;
  ListingInterface& operator=(const ListingInterface&) = delete;

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) {
      return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  // Example: 3 rows and 4 columns give 16 children: 0 to 3 are headings, 4 to 15 cells.
  int childCount() const override { return (rowCount() + 1) * columnCount(); }

  QAccessibleInterface* child(int number) const override {
    const int columns = columnCount();
    // With no columns childCount is 0, so this return also keeps the division below from dividing
    // by zero.
    if (number < 0 || number >= childCount()) {
      return nullptr;
    }
    // Example with 4 columns: number 9 gives row 1, column 1; numbers 0 to 3 give row -1, a
    // heading.
    const int row = number / columns - 1;
    const int column = number % columns;
    if (const auto found = children_.find(number); found != children_.end()) {
      QAccessibleInterface* known = QAccessible::accessibleInterface(found->second);
      const auto* cell = dynamic_cast<const CellInterface*>(known);
      // A heading is reused whenever it exists; a cell only while it still shows this row and
      // column.
      if (known != nullptr && (row < 0 || (cell != nullptr && cell->shows(row, column)))) {
        return known;
      }
      // A cell of an earlier listing.
      QAccessible::deleteAccessibleInterface(found->second);
      children_.erase(found);
    }
    QAccessibleInterface* made =
        row < 0 ? static_cast<QAccessibleInterface*>(new HeadingInterface(listing(), column))
                : new CellInterface(listing(), listing()->model()->index(row, column));
    // Registering hands ownership to Qt's cache; only the id is kept here.
    children_[number] = QAccessible::registerAccessibleInterface(made);
    return made;
  }

  int indexOfChild(const QAccessibleInterface* child_interface) const override {
    if (const auto* heading = dynamic_cast<const HeadingInterface*>(child_interface)) {
      return heading->column();
    }
    if (const auto* cell = dynamic_cast<const CellInterface*>(child_interface);
        cell != nullptr && cell->isValid()) {
      // The inverse of the numbering in child; an invalid cell has no number.
      return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    }
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint global(x, y);
    const QHeaderView* headings = listing()->horizontalHeader();
    const QPoint on_headings = headings->mapFromGlobal(global);
    // A point over the visible heading row finds a heading; any other point is looked up among the
    // cells of the viewport.
    if (headings->isVisible() && headings->rect().contains(on_headings)) {
      const int column = headings->logicalIndexAt(on_headings);
      // logicalIndexAt gives -1 past the last section, which means no child.
      return column < 0 ? nullptr : child(column);
    }
    const QModelIndex index = listing()->indexAt(listing()->viewport()->mapFromGlobal(global));
    return index.isValid() ? child(accessible_child_number(*listing(), index)) : nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = listing()->currentIndex();
    // A current cell counts as focused only while the table itself has the keyboard.
    return listing()->hasFocus() && current.isValid()
               ? child(accessible_child_number(*listing(), current))
               : nullptr;
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    // The bounds check keeps a bad row or column from landing on a heading or another row's cell.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
      return nullptr;
    }
    return child((row + 1) * columnCount() + column);
  }
  int selectedCellCount() const override {
    // Counts cells, not rows: two selected rows of four columns give 8.
    return static_cast<int>(selection()->selectedIndexes().size());
  }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (const QModelIndex& index : selection()->selectedIndexes()) {
      cells.append(child(accessible_child_number(*listing(), index)));
    }
    return cells;
  }
  QString columnDescription(int column) const override {
    return listing()->model()->headerData(column, Qt::Horizontal).toString();
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override {
    // selectedRows lists only rows with every column selected, which whole-row selection ensures.
    return static_cast<int>(selection()->selectedRows().size());
  }
  int columnCount() const override { return listing()->model()->columnCount(); }
  int rowCount() const override { return listing()->model()->rowCount(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    for (const QModelIndex& index : selection()->selectedRows()) {
      rows.append(index.row());
    }
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return selection()->isRowSelected(row); }
  bool selectRow(int row) override {
    // change_row selects through column 0 with the Rows flag, which extends to the whole row; an
    // out-of-range row changes nothing and gives false.
    return change_row(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override {
    return change_row(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {
    // The listing is only ever replaced as a whole.
    forget_children();
  }

 private:
  // The widget is the ListingTable passed to the constructor, as the factory creates this
  // interface for no other class.
  ListingTable* listing() const { return static_cast<ListingTable*>(widget()); }
  QItemSelectionModel* selection() const { return listing()->selectionModel(); }

  bool change_row(int row, QItemSelectionModel::SelectionFlags how) {
    const QModelIndex index = listing()->model()->index(row, 0);
    if (!index.isValid()) {
      return false;
    }
    selection()->select(index, how);
    return true;
  }

  // Const so that const members such as the destructor path and modelChange share it; children_ is
  // mutable for this.
  void forget_children() const {
    for (const auto& [number, id] : children_) {
      QAccessible::deleteAccessibleInterface(id);
    }
    children_.clear();
  }

  // The children made so far, by number; the accessibility cache owns them.
  mutable std::map<int, QAccessible::Id> children_;
};

// The class name is ignored; qobject_cast decides, and null leaves every other object to Qt's
// other factories.
QAccessibleInterface* listing_interface(const QString&, QObject* object) {
  if (auto* table = qobject_cast<ListingTable*>(object)) {
    return new ListingInterface(table);
  }
  return nullptr;
}

}  // namespace

void install_listing_accessibility() {
  // A function-local static is initialised exactly once, even with concurrent callers, so the
  // factory is never installed twice.
  static const bool installed = [] {
    QAccessible::installFactory(listing_interface);
    return true;
  }();
  (void)installed;
}

int accessible_child_number(const ListingTable& table, const QModelIndex& index) {
  // Adding one to the row skips the heading row. Example: row 0, column 2 of four columns is child
  // 6, matching ListingInterface::child.
  return (index.row() + 1) * table.model()->columnCount() + index.column();
}

}  // namespace tessaroll
