// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words of the "Ping" column, and the one rule that turns what a probe
// found into them:
//
//   found                                   text
//   answered in N ms                        "N" + onSuffix ("12 ms (An)")
//   no answer in time                       off ("NA (Aus)")
//   unreachable, TTL expired, not found,    error ("Fehler")
//     the probe failed

#include "net/probe/probe_outcome.h"

#include <QString>

#include <cstdint>

struct StatusWords {
  QString onSuffix;  // StatusOnSuffix, " ms (An)"
  QString off;       // StatusOff, "NA (Aus)"
  QString error;     // StatusError, "Fehler"

  friend bool operator==(const StatusWords&, const StatusWords&) = default;
};

// The program's first language's, until the window chooses one.
StatusWords GermanStatusWords();

QString StatusText(const StatusWords& words, Reach reach, std::uint32_t ms);
