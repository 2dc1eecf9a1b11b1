#pragma once
// The Wake-on-LAN payload.

#include "errors.h"

#include <cstddef>
#include <string>

inline constexpr std::size_t kMagicPacketSize = 102;
inline constexpr std::size_t kMacByteCount = 6;
inline constexpr std::size_t kMagicPacketMacRepeats = 16;

// Six bytes FF, then the six MAC bytes sixteen times. The MAC text is six
// pairs of hex digits; every "-" is ignored and only the first twelve
// characters left count. Throws MacTextError for a pair that is not
// hexadecimal ("'$xy' ist kein gültiger Integerwert") and for a text that
// leaves fewer than twelve characters ("MAC-Adresse '...' ist zu kurz").
std::string BuildMagicPacket(const std::string& macText);

// Why a MAC text gives no packet. Text() is the part of the MAC text that
// the message quotes, as the bytes it was given (in the list's code page).
// The message is UTF-8: the builder, knowing no code page, reads those bytes
// as Latin-1; a caller that knows the code page passes the quote decoded.
class MacTextError : public KelvanoError {
public:
  enum class Kind {
    NotAnInteger,  // Text() is "$" and the pair, e.g. "$5G"
    TooShort,      // Text() is the whole MAC text
  };

  MacTextError(Kind kind, std::string text);
  MacTextError(Kind kind, std::string text, const std::string& utf8Quote);

  Kind Reason() const noexcept { return kind_; }
  const std::string& Text() const noexcept { return text_; }

private:
  Kind kind_;
  std::string text_;
};
