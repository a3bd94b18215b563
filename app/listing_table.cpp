#include "app/listing_table.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>
#include <array>

#include "app/listing_accessible.h"

namespace tessaroll {

namespace {

struct Column {
  const char* heading;
  int width;
};

// In the order of display, which differs from the field order of a row.
constexpr std::array<Column, 4> COLUMNS = {{
    {"Produkt", 160},
    {"Format", 120},
    {"Installationskennung", 285},
    {"Lokaler Fundort", 260},
}};
constexpr int MIN_COLUMN_WIDTH = 80;
constexpr int IDENTIFIER_ROLE = Qt::UserRole;

int base_width() {
  int sum = 0;
  for (const Column& column : COLUMNS) {
    sum += column.width;
  }
  return sum;
}

QString utf8_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString cell_text(const InstallationIdRow& row, int column) {
  switch (column) {
    case 0:
      return utf8_text(row.product());
    case 1:
      return utf8_text(row.format());
    case 2:
      return row.installation_id().empty() ? QStringLiteral("\u2014")
                                           : utf8_text(row.installation_id());
    default:
      return utf8_text(row.relative_path());
  }
}

}  // namespace

void ListingModel::show(const std::vector<InstallationIdRow>* rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

int ListingModel::rowCount(const QModelIndex& parent) const {
  // A flat table: entries have no children.
  if (parent.isValid() || rows_ == nullptr) {
    return 0;
  }
  return static_cast<int>(rows_->size());
}

int ListingModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(COLUMNS.size());
}

QVariant ListingModel::data(const QModelIndex& index, int role) const {
  if (rows_ == nullptr || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
    return {};
  }
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole) {
    return cell_text((*rows_)[row], index.column());
  }
  if (role == IDENTIFIER_ROLE) {
    return QString::number(row);
  }
  if (role == Qt::AccessibleTextRole && index.column() == 2 &&
      (*rows_)[row].installation_id().empty()) {
    return QStringLiteral("keine Kennung");  // rather than "em dash"
  }
  return {};
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(COLUMNS.size())) {
    return {};
  }
  return QString::fromUtf8(COLUMNS[static_cast<std::size_t>(section)].heading);
}

ListingTable::ListingTable(QWidget* parent) : QTableView(parent), model_(new ListingModel(this)) {
  install_listing_accessibility();
  setObjectName(QStringLiteral("listingTableView"));
  setModel(model_);
  // The look of a plain list with columns: no grid, no row numbers, no corner button, and text
  // that ends in "…" rather than wrapping.
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  verticalHeader()->hide();
  // Rows of one height, as a list has them; the view then places 100,000 rows without asking
  // each one for its height.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  fit_row_height();
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table instead of walking through its cells.
  setTabKeyNavigation(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Needed only once the user has made the columns wider than the table.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The window has no context menu, not even the scroll bars'.
  verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

  // A heading's edge can be dragged, down to the minimum width; the headings have no other
  // action (no sorting, no moving, no highlighting of the selected rows' columns).
  QHeaderView* headings = horizontalHeader();
  headings->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  headings->setHighlightSections(false);
  headings->setSectionsClickable(false);
  headings->setSectionsMovable(false);
  headings->setStretchLastSection(false);
  headings->setMinimumSectionSize(MIN_COLUMN_WIDTH);
  headings->setSectionResizeMode(QHeaderView::Interactive);
  fitting_ = true;
  for (int i = 0; i < static_cast<int>(COLUMNS.size()); ++i) {
    setColumnWidth(i, COLUMNS[static_cast<std::size_t>(i)].width);
  }
  fitting_ = false;
  // Every width that the table does not set itself comes from the user: a drag of an edge, or a
  // double click on it, which fits the column to its widest row on screen.
  connect(headings, &QHeaderView::sectionResized, this, [this] {
    if (!fitting_) {
      widths_set_by_user_ = true;
    }
  });
}

void ListingTable::release_rows() {
  model_->show(nullptr);
}

void ListingTable::show_rows(const std::vector<InstallationIdRow>& rows) {
  model_->show(&rows);
}

QString ListingTable::identifier(const QModelIndex& index) {
  return index.data(IDENTIFIER_ROLE).toString();
}

QString ListingTable::cut_off_text(const QModelIndex& index) const {
  if (!index.isValid()) {
    return {};
  }
  // The style cuts a cell's text when it needs more width than the cell has; what it needs is
  // the size that the delegate asks for.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  const QSize needed = itemDelegateForIndex(index)->sizeHint(option, index);
  return needed.width() > option.rect.width() ? index.data().toString() : QString();
}

QSize ListingTable::sizeHint() const {
  const QSize hint = QTableView::sizeHint();
  return {base_width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), hint.height()};
}

void ListingTable::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  if (!widths_set_by_user_) {
    fit_columns();
  }
}

void ListingTable::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    fit_row_height();
  }
}

bool ListingTable::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) {
    return QTableView::viewportEvent(event);
  }
  // Only a cell that is cut off has a tool tip: its whole text, for as long as the pointer stays
  // on the cell.
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QString whole = cut_off_text(index);
  if (whole.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), whole, viewport(), visualRect(index));
  }
  return true;
}

void ListingTable::focusInEvent(QFocusEvent* event) {
  // The view makes the first row current when the keyboard arrives, but leaves it unselected,
  // marked only by the focus frame on one cell. A click selects by itself (and a control-click
  // must not find a row selected that the user did not choose).
  QTableView::focusInEvent(event);
  const QModelIndex current = currentIndex();
  if (event->reason() != Qt::MouseFocusReason && current.isValid() &&
      !selectionModel()->hasSelection()) {
    selectionModel()->select(current,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

// QTableView names the cell of its focus and selection events by a number that counts a row
// heading before every row, hidden or not; the table's accessible interface has none. So both
// skip QTableView's events and send their own.
void ListingTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (QAccessible::isActive() && current.isValid()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(accessible_child_number(*this, current));
    QAccessible::updateAccessibility(&focus);
  }
  QAbstractItemView::currentChanged(current, previous);
}

void ListingTable::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
  if (QAccessible::isActive()) {
    const auto tell = [this](const QItemSelection& cells, QAccessible::Event type) {
      // The first cell stands for all of them, as in QTableView; a range is not expanded.
      if (!cells.isEmpty() && cells.first().isValid()) {
        QAccessibleEvent changed(this, type);
        changed.setChild(accessible_child_number(*this, cells.first().topLeft()));
        QAccessible::updateAccessibility(&changed);
      }
    };
    tell(selected, QAccessible::SelectionAdd);
    tell(deselected, QAccessible::SelectionRemove);
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

void ListingTable::fit_columns() {
  // Every column gets its base width plus a share of the extra width in proportion to it,
  // or loses width in the same proportion down to its minimum.
  const int available = viewport()->width();
  const int total = base_width();
  int used = 0;
  fitting_ = true;
  for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
    const bool last = i + 1 == COLUMNS.size();
    int width = last ? available - used : COLUMNS[i].width * available / total;
    width = std::max(width, MIN_COLUMN_WIDTH);
    setColumnWidth(static_cast<int>(i), width);
    used += width;
  }
  fitting_ = false;
}

void ListingTable::fit_row_height() {
  // The height that the style gives a row of one line of text, as a list view's rows have.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("Ag");
  const int height =
      style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
  verticalHeader()->setDefaultSectionSize(height);
}

}  // namespace tessaroll
