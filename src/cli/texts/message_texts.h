// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kelvano-cli's messages in German, English and Polish. Where the window
// has a text for the same thing, kelvano-cli takes the window's
// (WindowText); these are the ones the window never needed.
//
// A text may hold %1 to %9, filled in one pass, so that an argument holding
// "%2" (a file name, a host) stays as it is.

#include "cli/texts/message_language.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

enum class Msg {
  // The command line
  TryHelp,
  TryCommandHelp,
  MissingCommand,
  UnknownCommand,
  UnknownOption,
  UnknownOptionAlone,
  OptionOfOtherCommands,
  TakesNoValue,
  NeedsValue,
  NeedsFileName,
  NumberRange,
  MillisecondsRange,
  SecondsRange,
  PortList,
  NotAnAddress,
  NoSuchInterfaceNamed,
  PasswordNotMac,
  ExcludeEachOther,
  SpreadsheetExcludesEthers,
  TakesNoName,
  WakeNeedsName,
  ShutdownNeedsName,
  Ipv6NeedsInterface,
  ImportNeedsFile,
  ExportNeedsFormat,
  HelpTakesOneCommand,
  Or,
  And,
  // The list file
  NoListFile,
  ListCannotOpen,
  ListCannotRead,
  ListInUse,
  NothingWritten,
  ListNotWritten,
  ListCannotWrite,
  // Output
  CannotWriteOutput,
  // status and wake
  CannotProbe,
  CannotSend,
  NeighbourTableUnreadable,
  UnknownName,
  MacBadPair,
  MacTooShort,
  NoMacAddress,
  // discover
  InterfaceUnusable,
  IsLoopback,
  IsPointToPoint,
  IsDown,
  HasNoArp,
  HasNoSubnet,
  DoesNotExist,
  SubnetTooLarge,
  NoSubnetToSearch,
  ReverseNamesLate,
  NeighbourTableFull,
  AddressesNotAsked,
  CannotSearch,
  // listen
  UdpPort,
  UdpPorts,
  PortsNotAllowed,
  PortInUse,
  NothingToListenOn,
  ListeningWithFrames,
  ListeningWithoutFrames,
  // import and export: what is wrong with a file, line by line
  ProblemAtLine,
  ProblemAtField,
  Column,
  EmptyText,
  MacNotHexDigit,
  MacDigitCount,
  MacUnreadable,
  MacIsBroadcast,
  MacIsMulticast,
  MacOnLineAlready,
  LineBreakInText,
  ControlCharacterInText,
  NotUtf8,
  TooManyComputers,
  CsvLineInEthers,
  EthersHostMissing,
  EthersLineTooLong,
  QuoteNotClosed,
  TextAfterQuote,
  QuoteInsideText,
  HeaderColumns,
  WindowCopyWithoutMac,
  LongerThanListKeeps,
  NotInCodePage,
  StandardInput,
  ImportTooLarge,
  MoreProblems,
  NothingImported,
  OlderFormatConverted,
  NotExported,
  NotMacAddress,
  EthersHostOneWord,
  // other networks
  RelayNotWoken,
  NotShutDown,
  RelayNoCommand,
  RelayRefused,
  RelayRefusedOption,
  AnsibleHostTwice,
  RelayNoStatus,
  RelayDidNotAnswer,
  RelayAnswerUnreadable,
  // schedule, and wake --then
  ScheduleNeeds,
  OptionOnlyFor,
  ThenNeedsWait,
  BadCalendar,
  CannotCheckCalendar,
  NoHomeFolder,
  CannotWriteFile,
  CannotRemoveFile,
  CannotReadFolder,
  ScheduleNotStarted,
  ScheduleNotStopped,
  NoUserManager,
  NoSuchSchedule,
  CannotRunThen,
  // Reasons: why a call of the system failed
  ReasonPermissionDenied,
  ReasonRelayFailed,
  ReasonPermissionDeniedProbe,
  ReasonNetworkUnreachable,
  ReasonHostUnreachable,
  ReasonNetworkDown,
  ReasonHostDown,
  ReasonAddressNotAvailable,
  ReasonAddressInUse,
  ReasonNoBufferSpace,
  ReasonMessageTooLong,
  ReasonNotAllSent,
  ReasonNoSuchHost,
  ReasonNoIPv4Address,
  ReasonNameServerSilent,
  ReasonNameLookupFailed,
  ReasonNoIcmpSocket,
  ReasonNoSocket,
  ReasonNoSuchInterface,
  ReasonTimedOut,
  ReasonConnectionRefused,
  ReasonNoSuchFile,
  ReasonIsFolder,
  ReasonNotRegularFile,
  ReasonNoSpace,
  ReasonQuota,
  ReasonIoError,
  ReasonBrokenPipe,
  ReasonReadOnly,
  ReasonSocketError,
};

// The number of texts, for the table's tests.
inline constexpr int kMsgCount = static_cast<int>(Msg::ReasonSocketError) + 1;

// The text in the current message language, its %1... filled with `args`.
std::string Text(Msg msg, std::initializer_list<std::string_view> args = {});

// The text as the table holds it.
std::string_view TextPattern(Msg msg, MessageLanguage language);

// Text `index` of the window's language table (language_table.h) in the
// current message language, filled as Text fills its own.
std::string WindowText(int index, std::initializer_list<std::string_view> args = {});

// `pattern` with %1 to %9 replaced by `args` in one pass; a "%" before
// anything else, or before a number without an argument, stays.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args);

// "a, b or c" / "a, b und c": `words` joined as a list in the current
// message language, its last two by `conjunction` (Msg::Or or Msg::And).
template <typename Strings>
std::string JoinedList(const Strings& words, Msg conjunction) {
  std::string text;
  std::size_t k = 0;
  for (const auto& word : words) {
    if (k > 0) text += k + 1 == std::size(words) ? " " + Text(conjunction) + " " : std::string(", ");
    text += word;
    ++k;
  }
  return text;
}
