// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/RowListView.h"

#include <QHeaderView>
#include <QTreeView>

QTreeView* MakeRowListView(QWidget* parent, const QString& objectName, QAbstractItemModel* model,
                           std::span<const int> columnWidths) {
  auto* view = new QTreeView(parent);
  view->setObjectName(objectName);
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->header()->setSectionsMovable(false);
  for (std::size_t column = 0; column < columnWidths.size(); ++column)
    view->header()->resizeSection(static_cast<int>(column), columnWidths[column]);
  return view;
}
