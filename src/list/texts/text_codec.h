// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one conversion between the list's bytes and the screen's QString.
// The list holds 8-bit texts in the ANSI code page a Windows system with the
// user's locale would use; the list file stores those bytes unchanged, so a
// file written on such a system reads the same here.

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

class TextCodec {
public:
  // The code page a locale's language uses: windows-1252 unless the language
  // is written with another single-byte Windows code page (1250 for Central
  // European languages, 1251 Cyrillic, 1253 Greek, 1254 Turkish, 1257
  // Baltic, ...). Languages Windows writes with multi-byte code pages keep
  // windows-1252: the list's texts are single bytes.
  static QByteArray CodePageFor(const QLocale& locale);

  // A codec for the named code page. A name the toolkit does not know falls
  // back to windows-1252 (and, should even that be missing, to Latin-1);
  // CodePage() then names the page actually used.
  explicit TextCodec(const QByteArray& codePage);

  // The codec for the default locale (QLocale()), made at its first use.
  static const TextCodec& System();

  QByteArray CodePage() const { return codePage_; }
  QString Decode(QByteArrayView bytes) const;
  // The same, appended to `out` (for long texts made of many small ones).
  void AppendDecoded(QString& out, QByteArrayView bytes) const;
  // A character the code page cannot hold becomes "?".
  QByteArray Encode(const QString& text) const;
  // The same bytes, or nothing when a character would become "?" (that
  // character, a whole one also outside the Basic Multilingual Plane, is
  // then in `missing`), for texts that must arrive unchanged or not at all.
  std::optional<QByteArray> EncodeExactly(const QString& text, QString* missing = nullptr) const;

private:
  void BuildTables();
  QByteArray EncodeUntilMissing(const QString& text, QString* missing) const;

  QByteArray codePage_;
  std::array<char16_t, 256> toUnicode_{};
  // Reverse table over the Basic Multilingual Plane; every single-byte
  // Windows code page maps into it. 0 marks "not in the code page" (byte 0
  // itself is handled before the lookup).
  std::array<unsigned char, 0x10000> fromUnicode_{};
};

inline constexpr char kUnmappableByte = '?';
