// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/texts/text_codec.h"

#include <gtest/gtest.h>

namespace {

// Checks how a locale leads to a Windows code page and how text is turned into that page's bytes
// and back. CodePageFor gives a page name, the constructor takes one, and CodePage() tells which
// page is in effect, so a fallback shows up there. Encode and Decode are then checked against
// written-out bytes and against each other. Where a language is written in two scripts, as Serbian
// is, the script decides: Latin gives windows-1250, Cyrillic windows-1251.
TEST(TextCodec, CodePageFollowsTheLocalesLanguageAndScript) {
  const struct {
    QLocale locale;
    const char* page;
  } cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), "windows-1252"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "windows-1252"},
      {QLocale(QLocale::Japanese), "windows-1252"},  // multi-byte on Windows: the list keeps single bytes
      {QLocale(QLocale::Polish), "windows-1250"},
      {QLocale(QLocale::Czech), "windows-1250"},
      {QLocale(QLocale::Hungarian), "windows-1250"},
      {QLocale(QLocale::Croatian), "windows-1250"},
      {QLocale(QLocale::Bosnian), "windows-1250"},
      {QLocale(QLocale::Bosnian, QLocale::CyrillicScript, QLocale::BosniaAndHerzegowina), "windows-1251"},
      {QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia), "windows-1250"},
      {QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia), "windows-1251"},
      {QLocale(QLocale::Russian), "windows-1251"},
      {QLocale(QLocale::Ukrainian), "windows-1251"},
      {QLocale(QLocale::Kazakh), "windows-1251"},
      {QLocale(QLocale::Greek), "windows-1253"},
      {QLocale(QLocale::Turkish), "windows-1254"},
      {QLocale(QLocale::Azerbaijani, QLocale::LatinScript, QLocale::Azerbaijan), "windows-1254"},
      {QLocale(QLocale::Azerbaijani, QLocale::CyrillicScript, QLocale::Azerbaijan), "windows-1251"},
      {QLocale(QLocale::Estonian), "windows-1257"},
      {QLocale(QLocale::Latvian), "windows-1257"},
      {QLocale(QLocale::Lithuanian), "windows-1257"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextCodec::CodePageFor(c.locale), c.page) << c.locale.name().toStdString();
}

TEST(TextCodec, EveryPageItNamesIsAvailable) {
  // An unknown name falls back to windows-1252, so comparing the name read back exposes a page
  // that could not be opened.
  for (const char* page : {"windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
                           "windows-1255", "windows-1256", "windows-1257", "windows-1258", "windows-874"})
    EXPECT_EQ(TextCodec(page).CodePage(), page);
}

TEST(TextCodec, SystemCodecFollowsTheDefaultLocale) {
  // Rests on the default locale being German; under a Polish one the same call would have to give
  // windows-1250.
  EXPECT_EQ(TextCodec::System().CodePage(), "windows-1252");  // the tests run German
}

TEST(TextCodec, UnknownPageFallsBackToWestern) {
  EXPECT_EQ(TextCodec("no-such-code-page").CodePage(), "windows-1252");
}

TEST(TextCodec, WesternRoundTrip) {
  const TextCodec codec("windows-1252");
  EXPECT_EQ(codec.Encode(QString::fromUtf8("Büro")), "B\xfcro");
  EXPECT_EQ(codec.Decode("B\xfcro"), QString::fromUtf8("Büro"));
  EXPECT_EQ(codec.Decode("\x80"), QString::fromUtf8("€"));
  // The input is two code points, u and U+0308. Encoded one by one they could not give the single
  // byte 0xFC, which stands for the composed ü.
  EXPECT_EQ(codec.Encode(QString::fromUtf8("u\u0308")), "\xfc") << "a combining mark composes first";
}

TEST(TextCodec, PolishLettersUnderCentralEuropean) {
  const TextCodec codec("windows-1250");
  const QString letters = QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
  const QByteArray bytes = "\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf";
  EXPECT_EQ(codec.Encode(letters), bytes);
  EXPECT_EQ(codec.Decode(bytes), letters);
}

TEST(TextCodec, EveryByteSurvivesDecodeAndEncode) {
  QByteArray all;
  // Counts in an int because a char would wrap before reaching 256; the zero byte is included, so
  // lengths must not come from a terminator.
  for (int byte = 0; byte < 256; ++byte) all.append(static_cast<char>(byte));
  for (const char* page : {"windows-1252", "windows-1250", "windows-1251"}) {
    const TextCodec codec(page);
    // Holds also for bytes to which a page assigns no character, such as 0x81 in windows-1252:
    // Decode must give them a value that Encode can turn back.
    EXPECT_EQ(codec.Encode(codec.Decode(all)), all) << page;
  }
}

TEST(TextCodec, UnmappableCharactersBecomeQuestionMarks) {
  const TextCodec western("windows-1252");
  // The emoji takes two UTF-16 units in a QString, so replacing unit by unit would give four
  // question marks before the x instead of three.
  EXPECT_EQ(western.Encode(QString::fromUtf8("ł☃😀x")), "???x") << "one ? per character, also outside the BMP";
  const TextCodec cyrillic("windows-1251");
  EXPECT_EQ(cyrillic.Encode(QString::fromUtf8("Жü")), "\xc6?");
}

}  // namespace
