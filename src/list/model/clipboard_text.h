// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list as tab-separated text for the clipboard.

#include <QString>

class ComputerList;

// A header line of the column captions, each followed by a tab, ended by
// CR LF unless it is empty; then one line per selected entry in list order
// (every entry when none is selected): the caption, then a tab and the
// sub-item for each sub-item (all of them, also those no column shows),
// ended by CR LF. Entry texts are decoded with TextCodec::System(); a tab,
// CR or LF inside one becomes a blank.
QString ClipboardText(const ComputerList& list);
