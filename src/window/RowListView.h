// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of a dialog (found computers, schedules, networks): rows chosen
// one at a time and read, never edited in place, with fixed columns of the
// given widths.

#include <QString>

#include <span>

class QTreeView;

// Shapes `view` so, once its model (or its column count) is set.
void ShapeRowList(QTreeView& view, const QString& objectName, std::span<const int> columnWidths);
