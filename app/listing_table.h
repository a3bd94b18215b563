// The listing table: four columns with a heading row, plain rows without grid or row numbers,
// several rows selectable, a vertical scroll bar. The columns start at their base widths and all
// share any extra width when the table grows, never narrower than their minimum, until the user
// drags a heading's edge: from then on the columns keep the widths that the user gave them, and
// a horizontal scroll bar appears when they are wider than the table. A cell too narrow for its
// text shows the whole text as its tool tip. The current row stands out as a list's does: when
// the table gets the keyboard with nothing selected, the current row (the first at the start) is
// selected. For assistive technology it is a table of headings and cells, without row headings.
//
// The table is a view over the window's rows, not a copy of them: filling it costs no more than
// telling the view that the rows changed, and cells are turned into text only when they are
// drawn, so 100,000 rows stay light.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <vector>

#include "inventory/installation_id_row.h"

namespace tessaroll {

// The rows as four columns in display order. It never owns the rows: the table tells it which
// vector to show and lets go of it before that vector changes.
class ListingModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ListingModel(QObject* parent) : QAbstractTableModel(parent) {}

  // Shows `rows` (which must outlive the model or be released first), or nothing for null.
  void show(const std::vector<InstallationIdRow>* rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const std::vector<InstallationIdRow>* rows_ = nullptr;
};

class ListingTable final : public QTableView {
  Q_OBJECT

 public:
  explicit ListingTable(QWidget* parent);

  // Lets go of the rows shown so far; call it before they change. The table is empty until the
  // next show_rows.
  void release_rows();
  // Shows one entry per row, in order, identified by "0", "1", ... The table reads `rows` when it
  // draws, so they must stay unchanged until the next release_rows.
  void show_rows(const std::vector<InstallationIdRow>& rows);

  // The identifier of the entry at `index`, as set by show_rows.
  static QString identifier(const QModelIndex& index);

  // The whole text of the cell at `index` when its column is too narrow to show all of it (the
  // cell ends in "…"), else an empty text. It is the cell's tool tip.
  QString cut_off_text(const QModelIndex& index) const;

  // Whether the user has set a column's width; the columns no longer follow the table's width.
  bool widths_set_by_user() const noexcept { return widths_set_by_user_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void fit_columns();
  void fit_row_height();

  ListingModel* model_;
  bool fitting_ = false;
  bool widths_set_by_user_ = false;
};

}  // namespace tessaroll
