#pragma once
// The one conversion between the list's bytes and the screen's QString.
// The list holds 8-bit texts in the ANSI code page a Windows system with the
// user's locale would use; the list file stores those bytes unchanged.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

class TextCodec {
public:
  // windows-1252 unless the locale's language uses another code page.
  static QByteArray CodePageFor(const QLocale& locale);

  explicit TextCodec(const QByteArray& codePage);

  // The codec for the default locale, made at its first use.
  static const TextCodec& System();

  QByteArray CodePage() const { return codePage_; }
  QString Decode(const QByteArray& bytes) const;
  QByteArray Encode(const QString& text) const;  // unmappable -> "?"

private:
  QByteArray codePage_;
};
