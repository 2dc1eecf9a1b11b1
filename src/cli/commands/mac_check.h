// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// status --verify-mac: whether the computer that answered is the one the
// list means. After a change of addresses another device may answer on a
// computer's old address; its MAC in the neighbour table gives it away.

#include "cli/output/report_format.h"
#include "net/rtnetlink/neighbour_table.h"

#include <iosfwd>
#include <vector>

// For every line with an echo reply: the MAC `table` holds for the
// answering address, and whether it differs from the entry's MAC (then the
// line is other-device). Without a neighbour entry (a host behind a router)
// the MAC stays unknown and the answer counts. A NAME that is no entry, and
// an entry whose MAC text is no MAC address, have nothing to compare with.
void CheckAnsweringMacs(std::vector<StatusLine>& lines, const std::vector<Neighbour>& table);

// Reads the neighbour table once, when some line has an echo reply, and
// checks the lines. False after reporting a table that cannot be read; the
// MACs then stay unknown.
bool VerifyAnsweringMacs(std::vector<StatusLine>& lines, std::ostream& err);
