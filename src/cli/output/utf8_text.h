// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Well-formed UTF-8: what every text kelvano-cli prints must be, and what
// an imported file is checked to be. NAMEs, imported files and what comes
// from the network may hold any bytes; these find and replace the ones that
// are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

// Valid UTF-8: every byte that does not belong to a well-formed sequence
// becomes U+FFFD, so a NAME typed in another encoding still prints.
std::string ValidUtf8(const std::string& text);

// The offset of the first byte that belongs to no well-formed UTF-8
// sequence; the text's size when there is none.
std::size_t FirstInvalidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `offset` (1
// to 4), 0 when none does: no overlong forms, surrogates or values past
// U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t offset);
