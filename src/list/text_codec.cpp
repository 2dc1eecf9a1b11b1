// FIRST CUT: windows-1252 only; the locale rules are completed with the list.
#include "text_codec.h"

QByteArray TextCodec::CodePageFor(const QLocale&) { return "windows-1252"; }

TextCodec::TextCodec(const QByteArray& codePage) : codePage_(codePage) {}

const TextCodec& TextCodec::System() {
  static const TextCodec codec(CodePageFor(QLocale()));
  return codec;
}

QString TextCodec::Decode(const QByteArray& bytes) const {
  QStringDecoder decoder(codePage_.constData());
  return decoder.decode(bytes);
}

QByteArray TextCodec::Encode(const QString& text) const {
  QStringEncoder encoder(codePage_.constData());
  return encoder.encode(text);
}
