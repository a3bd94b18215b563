#include "app/listing_table.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <array>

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

QString cell_text(const InstallationIdRow& row, int column) {
  switch (column) {
    case 0:
      return QString::fromStdString(row.product());
    case 1:
      return QString::fromStdString(row.format());
    case 2:
      return row.installation_id().empty() ? QStringLiteral("\u2014")
                                           : QString::fromStdString(row.installation_id());
    default:
      return QString::fromStdString(row.relative_path());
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

ListingTable::ListingTable(QWidget* parent) : QTreeView(parent), model_(new ListingModel(this)) {
  setObjectName(QStringLiteral("listingTreeView"));
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Lets the view place 100,000 rows without asking each one for its height.
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The window has no context menu, not even the scroll bar's.
  verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setMinimumSectionSize(MIN_COLUMN_WIDTH);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  for (int i = 0; i < static_cast<int>(COLUMNS.size()); ++i) {
    setColumnWidth(i, COLUMNS[static_cast<std::size_t>(i)].width);
  }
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

QSize ListingTable::sizeHint() const {
  const QSize hint = QTreeView::sizeHint();
  return {base_width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), hint.height()};
}

void ListingTable::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  fit_columns();
}

void ListingTable::fit_columns() {
  // Every column gets its base width plus a share of the extra width in proportion to it,
  // or loses width in the same proportion down to its minimum.
  const int available = viewport()->width();
  const int total = base_width();
  int used = 0;
  for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
    const bool last = i + 1 == COLUMNS.size();
    int width = last ? available - used : COLUMNS[i].width * available / total;
    width = std::max(width, MIN_COLUMN_WIDTH);
    setColumnWidth(static_cast<int>(i), width);
    used += width;
  }
}

}  // namespace tessaroll
