// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/texts/text_codec.h"

#include <QStringDecoder>
#include <QtGlobal>

namespace {

constexpr const char* kWestern = "windows-1252";
constexpr const char* kCentralEuropean = "windows-1250";
constexpr const char* kCyrillic = "windows-1251";
constexpr const char* kGreek = "windows-1253";
constexpr const char* kTurkish = "windows-1254";
constexpr const char* kHebrew = "windows-1255";
constexpr const char* kArabic = "windows-1256";
constexpr const char* kBaltic = "windows-1257";
constexpr const char* kVietnamese = "windows-1258";
constexpr const char* kThai = "windows-874";

// Languages that Windows writes in Latin or Cyrillic letters depending on the
// script the locale names.
const char* LatinOrCyrillic(const QLocale& locale, const char* latinPage) {
  return locale.script() == QLocale::CyrillicScript ? kCyrillic : latinPage;
}

}  // namespace

QByteArray TextCodec::CodePageFor(const QLocale& locale) {
  switch (locale.language()) {
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    case QLocale::Turkmen:
      return kCentralEuropean;
    case QLocale::Bosnian:  // Latin unless the locale says Cyrillic
      return LatinOrCyrillic(locale, kCentralEuropean);
    case QLocale::Serbian:  // the reverse: Cyrillic unless it says Latin
      return locale.script() == QLocale::LatinScript ? kCentralEuropean : kCyrillic;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Tajik:
    case QLocale::Bashkir:
    case QLocale::Sakha:
    case QLocale::Mongolian:
      return kCyrillic;
    case QLocale::Greek:
      return kGreek;
    case QLocale::Turkish:
      return kTurkish;
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
      return LatinOrCyrillic(locale, kTurkish);
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
      return kBaltic;
    case QLocale::Hebrew:
    case QLocale::Yiddish:
      return kHebrew;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
      return kArabic;
    case QLocale::Vietnamese:
      return kVietnamese;
    case QLocale::Thai:
      return kThai;
    default:
      return kWestern;
  }
}

TextCodec::TextCodec(const QByteArray& codePage) : codePage_(codePage) {
  if (!QStringDecoder(codePage_.constData()).isValid()) {
    qWarning("Code page %s is not available, using %s", codePage_.constData(), kWestern);
    codePage_ = kWestern;
    if (!QStringDecoder(kWestern).isValid()) codePage_ = "ISO-8859-1";
  }
  BuildTables();
}

// A single-byte code page is stateless, so decoding each byte on its own
// gives the whole mapping; the tables make later conversions cheap and make
// "?" the substitute for what the page lacks (the converter itself would
// substitute a control character).
void TextCodec::BuildTables() {
  QStringDecoder decoder(codePage_.constData());
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    const QString unicode = decoder.decode(QByteArrayView(&in, 1));
    const char16_t unit = unicode.size() == 1 ? unicode.at(0).unicode() : char16_t(0xFFFD);
    toUnicode_[byte] = unit;
    if (byte != 0 && unit != 0xFFFD && fromUnicode_[unit] == 0) fromUnicode_[unit] = static_cast<unsigned char>(byte);
  }
}

const TextCodec& TextCodec::System() {
  static const TextCodec codec(CodePageFor(QLocale()));
  return codec;
}

QString TextCodec::Decode(QByteArrayView bytes) const {
  QString text;
  AppendDecoded(text, bytes);
  return text;
}

void TextCodec::AppendDecoded(QString& out, QByteArrayView bytes) const {
  const qsizetype start = out.size();
  out.resize(start + bytes.size());
  QChar* next = out.data() + start;
  for (const char byte : bytes) *next++ = QChar(toUnicode_[static_cast<unsigned char>(byte)]);
}

QByteArray TextCodec::Encode(const QString& text) const { return EncodeUntilMissing(text, nullptr); }

std::optional<QByteArray> TextCodec::EncodeExactly(const QString& text, QString* missing) const {
  QString first;
  QByteArray bytes = EncodeUntilMissing(text, &first);
  if (missing) *missing = first;
  if (!first.isEmpty()) return std::nullopt;
  return bytes;
}

// With `missing`, stops at the first character the code page lacks and
// puts it there; without, writes "?" for each such character.
QByteArray TextCodec::EncodeUntilMissing(const QString& text, QString* missing) const {
  // Typed text may hold a letter as base plus combining mark; the code pages
  // hold the composed letter.
  const QString composed = text.normalized(QString::NormalizationForm_C);
  QByteArray bytes;
  bytes.reserve(composed.size());
  for (qsizetype i = 0; i < composed.size(); ++i) {
    const char16_t unit = composed.at(i).unicode();
    if (unit == 0) {
      bytes.append('\0');
      continue;
    }
    // A character outside the BMP is a surrogate pair: one character, one "?".
    const bool pair = QChar::isHighSurrogate(unit) && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate();
    const unsigned char byte = pair ? 0 : fromUnicode_[unit];
    if (byte != 0) {
      bytes.append(static_cast<char>(byte));
      continue;
    }
    if (missing) {
      *missing = composed.mid(i, pair ? 2 : 1);
      return bytes;
    }
    bytes.append(kUnmappableByte);
    if (pair) ++i;
  }
  return bytes;
}
