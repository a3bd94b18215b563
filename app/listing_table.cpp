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

}  // namespace

ListingTable::ListingTable(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("listingTreeWidget"));
  setColumnCount(static_cast<int>(COLUMNS.size()));
  QStringList headings;
  for (const Column& column : COLUMNS) {
    headings << QString::fromUtf8(column.heading);
  }
  setHeaderLabels(headings);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setMinimumSectionSize(MIN_COLUMN_WIDTH);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  for (int i = 0; i < static_cast<int>(COLUMNS.size()); ++i) {
    setColumnWidth(i, COLUMNS[static_cast<std::size_t>(i)].width);
  }
}

void ListingTable::show_rows(const std::vector<InstallationIdRow>& rows) {
  clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const InstallationIdRow& row = rows[i];
    const QString id = row.installation_id().empty()
                           ? QStringLiteral("\u2014")
                           : QString::fromStdString(row.installation_id());
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(row.product()),
                                                 QString::fromStdString(row.format()), id,
                                                 QString::fromStdString(row.relative_path())});
    item->setData(0, IDENTIFIER_ROLE, QString::number(i));
    items.append(item);
  }
  addTopLevelItems(items);
}

QString ListingTable::identifier(const QTreeWidgetItem& item) {
  return item.data(0, IDENTIFIER_ROLE).toString();
}

QSize ListingTable::sizeHint() const {
  const QSize hint = QTreeWidget::sizeHint();
  return {base_width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), hint.height()};
}

void ListingTable::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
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
