// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SocketErrorMessage, CarriesCodeAndTextOnTwoLines) {
  struct Case {
    int code;
    const char* message;
  } const cases[] = {
      {10051, "Socket Error # 10051\r\nNetwork is unreachable."},
      {11001, "Socket Error # 11001\r\nHost not found."},
      {11004, "Socket Error # 11004\r\n"},
      {10035, "Socket Error # 10035\r\nOperation would block. "},
      {10066, "Socket Error # 10066\r\nDirectory not empty"},
  };
  for (const auto& c : cases) {
    SocketError error(c.code);
    EXPECT_EQ(error.what(), std::string(c.message)) << c.code;
    EXPECT_EQ(error.Code(), c.code);
  }
}

TEST(WinsockCodeFromErrno, MapsLinuxConditionsToBsdNumbers) {
  EXPECT_EQ(WinsockCodeFromErrno(ENETUNREACH), 10051);
  EXPECT_EQ(WinsockCodeFromErrno(EAGAIN), 10035);
  EXPECT_EQ(WinsockCodeFromErrno(EMSGSIZE), 10040);
  EXPECT_EQ(WinsockCodeFromErrno(EHOSTUNREACH), 10065);
  EXPECT_EQ(WinsockCodeFromErrno(EACCES), 10013);
  EXPECT_EQ(WinsockCodeFromErrno(EPERM), 10001);  // mapped, but no text
  EXPECT_EQ(SocketError(WinsockCodeFromErrno(EPERM)).what(), std::string("Socket Error # 10001\r\n"));
}

// Every condition comes back from its code; codes of no condition (the
// resolver's, a made-up one) give 0, and errno values BSD never numbered
// come back as the code WinsockCodeFromErrno kept them under.
TEST(ErrnoFromWinsockCode, IsTheReverseOfWinsockCodeFromErrno) {
  for (int value : {EPERM, EACCES, EINTR, EAGAIN, EMSGSIZE, ENETUNREACH, EHOSTUNREACH, ENETDOWN, EADDRINUSE,
                    ENOBUFS, ECONNREFUSED, ENOSPC, EPIPE, EREMOTE, ENODEV})
    EXPECT_EQ(ErrnoFromWinsockCode(WinsockCodeFromErrno(value)), value) << value;
  EXPECT_EQ(ErrnoFromWinsockCode(WinsockCodeFromErrno(ENOMEDIUM)), ENOMEDIUM);  // no BSD number
  for (int code : {kWsaHostNotFound, kWsaTryAgain, kWsaNoRecovery, kWsaNoData, 10067, 0, -1})
    EXPECT_EQ(ErrnoFromWinsockCode(code), 0) << code;
}
