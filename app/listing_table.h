// The listing table: four columns with a heading row, plain rows, several rows selectable,
// a vertical scroll bar and no horizontal one. The columns start at their base widths and all
// share any extra width when the table grows, never narrower than their minimum.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "inventory/installation_id_row.h"

namespace tessaroll {

class ListingTable final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ListingTable(QWidget* parent);

  // Replaces every entry: one per row, in order, identified by "0", "1", ...
  void show_rows(const std::vector<InstallationIdRow>& rows);

  // The identifier of an entry, as set by show_rows.
  static QString identifier(const QTreeWidgetItem& item);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_columns();
};

}  // namespace tessaroll
