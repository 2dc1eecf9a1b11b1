// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of a dialog (found computers, schedules): rows chosen one at a
// time and read, never edited in place, with fixed columns of the given
// widths.

#include <QString>

#include <span>

class QAbstractItemModel;
class QTreeView;
class QWidget;

QTreeView* MakeRowListView(QWidget* parent, const QString& objectName, QAbstractItemModel* model,
                           std::span<const int> columnWidths);
