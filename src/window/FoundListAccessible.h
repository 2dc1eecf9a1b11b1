// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search dialog's list of found computers as screen readers meet it.
//
// Qt's own accessible tree tells a screen reader of a cell's check box no
// more than a "checked" bit (its AT-SPI bridge knows no "checkable"), and
// the one action of its cells, Toggle, selects the row. So nobody could hear
// which rows can be ticked, nor tick one. Here the list is a table whose
// name cell of a new computer is a check box: role CheckBox, which AT-SPI
// clients take as checkable, "checked" once ticked, and its Toggle action
// ticks or unticks it. A present computer's name cell, and every other
// cell, is a plain cell. The children are numbered as Qt's item views number
// them in their focus and selection events: the header row first, then the
// rows, each cell of a row in turn. Each change of a tick is told as a
// change of the cell's checked state.
//
// The view is the QTreeView named "ListViewFound"; InstallFoundListAccessibility
// must run before anything asks for its accessible interface.

void InstallFoundListAccessibility();
