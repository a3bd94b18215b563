// The listing table as assistive technology sees it: a table whose children are one heading per
// column and then the cells, row by row. Qt's own interface for a table view also lists a row
// heading before each row and a corner button, even where the row headings are hidden, so a
// screen reader met a nameless "row header" at the start of every row.
#pragma once

#include <QModelIndex>

namespace tessaroll {

class ListingTable;

// Installs the interface for every ListingTable; later calls do nothing.
void install_listing_accessibility();

// The number of the child that shows `index` (a cell of `table`'s model): the headings come
// first. Focus and selection events name their child by this number.
int accessible_child_number(const ListingTable& table, const QModelIndex& index);

}  // namespace tessaroll
