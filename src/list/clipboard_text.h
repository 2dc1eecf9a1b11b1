#pragma once
// The list as tab-separated text for the clipboard.

#include <QString>

class ComputerList;

// A header line of the column captions, each followed by a tab, then one line
// per selected entry (every entry when none is selected): caption and
// sub-items joined by tabs. Lines end with CR LF.
QString ClipboardText(const ComputerList& list);
