// PLACEHOLDER until the clipboard copy lands.
#include "clipboard_text.h"

#include "computer_list.h"

QString ClipboardText(const ComputerList&) { return {}; }
