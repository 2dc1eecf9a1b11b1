// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/RowListView.h"

#include <QHeaderView>
#include <QTreeView>

// Makes a tree view look and act like a flat, read-only table with single-row selection. Widths go
// to the header's existing sections by position; one for a section not there yet has no effect.
void ShapeRowList(QTreeView& view, const QString& objectName, std::span<const int> columnWidths) {
  view.setObjectName(objectName);
  view.setRootIsDecorated(false);
  view.setUniformRowHeights(true);
  view.setAllColumnsShowFocus(true);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.header()->setSectionsMovable(false);
  for (std::size_t column = 0; column < columnWidths.size(); ++column)
    view.header()->resizeSection(static_cast<int>(column), columnWidths[column]);
}
