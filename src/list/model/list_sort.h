// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The comparison behind a click on a column header ("automatic" sorting):
// blank texts first, numbers by value when both texts start with one that
// converts, everything else byte by byte.

#include "list/model/computer_entry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QLocale>

#include <vector>

// The decimal separator a locale accepts in a numeric prefix: '.' or ','.
// 0 for a locale whose separator is neither, so no separator converts.
char DecimalSeparatorOf(const QLocale& locale);

// Length of the leading number of a text: the bytes up to the last digit of
// its leading run of digits and at most one "," or "." ("12." -> 2, "1.5x" ->
// 3, "1.2.3" -> 3), or up to the byte before the first byte that ends the run
// ("1.x" -> 2). 0 when the text starts with anything else.
int NumericPrefixLength(QByteArrayView text);

// Whether `a` sorts after `b`. Numeric prefixes are converted with the
// decimal separator of the default locale (or the one given); a prefix
// holding the other separator does not convert and the texts are then
// compared as bytes.
bool TextIsGreater(QByteArrayView a, QByteArrayView b);
bool TextIsGreater(QByteArrayView a, QByteArrayView b, char decimalSeparator);

// Entries A and B by column (0 caption, k >= 1 sub-item k-1): negative when A
// sorts first in ascending order, 0 when equal, positive otherwise. An entry
// lacking the column's sub-item sorts before every entry that has it.
int CompareEntries(const ComputerEntry& a, const ComputerEntry& b, int column, char decimalSeparator);

// The positions of `entries` in their sorted order (stable): element i is the
// old position of the entry that goes to position i. Descending order uses
// the negated comparison. Safe for any mix of texts, also where the mixed
// numeric and byte comparison is not transitive.
std::vector<int> SortedOrder(const QList<ComputerEntry>& entries, int column, Qt::SortOrder order,
                             char decimalSeparator);
