// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What became of a command run through ssh, in the user's language, for the
// window's boxes and kelvano-cli's messages alike.

#include "net/remote/ssh_command.h"

#include <QString>

// Why a destination will not do ("starts with -"), in the language at
// `language` (LanguagePosition).
QString DestinationFaultText(DestinationFault fault, int language);

// Why a run did not succeed: ssh's or the remote command's first line of
// error where there is one (their own words, as the user would see them in
// a terminal), otherwise what ended it ("no answer within 20 s", "ended
// with status 3"). `command` is what was run, for a destination that was
// refused. Empty for a run that succeeded.
QString SshFailureText(const SshOutcome& outcome, const SshCommand& command, int language);
