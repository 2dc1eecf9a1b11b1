// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hexadecimal digits as MAC texts, MAC addresses and address literals read
// them: ASCII only, so the user's locale cannot change what counts as a
// digit.

// 0..15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
