// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: its texts, its links handed to the opener, and the clicks
// that close it.
#include "window/AboutSettings.h"
#include "window/ImageList1.h"
#include "window/Unit3.h"

#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// gtest builds a new fixture for each test, so every one starts with a visible box and an empty
// list in opened. The opener set here only records the addresses, and the tests read what a click
// or key did from opened and box.isVisible().
class AboutBoxTest : public testing::Test {
protected:
  AboutBoxTest() {
    box.SetUrlOpener([this](const QUrl& url) { opened.append(url); });
    box.show();
  }

  QLabel* Label(const char* name) {
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    if (!label) ADD_FAILURE() << "no " << name;
    return label;
  }

  TFormInfo box;
  QList<QUrl> opened;
};

TEST_F(AboutBoxTest, ShowsTheProgramAuthorAndTranslatorInGerman) {
  EXPECT_EQ(box.objectName(), "FormInfo");
  EXPECT_EQ(box.windowTitle(), "Info...");
  EXPECT_EQ(box.size(), QSize(257, 201));
  EXPECT_EQ(box.minimumSize(), box.maximumSize());

  EXPECT_EQ(Label("Label1")->text(), "Kelvano V0.1");
  EXPECT_TRUE(Label("Label1")->font().bold());
  // pixelSize() gives -1 for a font sized in points, so this also holds the form to a size set in
  // pixels.
  EXPECT_EQ(Label("Label1")->font().pixelSize(), 16);
  EXPECT_EQ(Label("Label2")->text(), "Autor: " + Utf8(kAuthorName));
  EXPECT_EQ(Label("Label4")->text(), Utf8(kAuthorWeb));
  EXPECT_EQ(Label("Label5")->text(), Utf8(kAuthorMail));
  EXPECT_EQ(Label("Label6")->text(), Utf8("Übersetzung: ") + Utf8(kTranslatorName));
  EXPECT_EQ(Label("Label7")->text(), Utf8(kTranslatorWeb));
  EXPECT_EQ(Label("Label8")->text(), Utf8(kTranslatorMail));
  EXPECT_EQ(Label("Label3")->text(), "Dieses Programm ist Freeware.");
  EXPECT_EQ(Label("Image1")->size(), QSize(49, 49));
}

TEST_F(AboutBoxTest, LinksLookLikeLinksAndTakeTheKeyboardFocus) {
  for (const char* name : {"Label4", "Label5", "Label7", "Label8"}) {
    SCOPED_TRACE(name);
    QLabel* link = Label(name);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // A bit test, not an equality: Qt::StrongFocus contains the TabFocus bit and passes too.
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(link->accessibleName(), link->text());
  }
  for (const char* name : {"Label1", "Label2", "Label3", "Label6"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Label(name)->font().underline());
    EXPECT_EQ(Label(name)->focusPolicy(), Qt::NoFocus);
  }
}

struct LinkCase {
  const char* label;
  QString address;
};

// The mail labels show the bare address, but the opener must receive it with mailto: in front. The
// web labels hand over exactly the text they show.
const LinkCase kLinks[] = {
    {"Label4", Utf8(kAuthorWeb)},
    {"Label5", "mailto:" + Utf8(kAuthorMail)},
    {"Label7", Utf8(kTranslatorWeb)},
    {"Label8", "mailto:" + Utf8(kTranslatorMail)},
};

TEST_F(AboutBoxTest, AClickedLinkHandsItsAddressOverAndTheBoxStaysOpen) {
  for (const LinkCase& link : kLinks) {
    SCOPED_TRACE(link.label);
    // The list is shared by all passes; without clearing it the second link would be counted as
    // two openings.
    opened.clear();
    QTest::mouseClick(Label(link.label), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl(link.address));
    // Both sides of the line above went through the QUrl parser. Comparing the text as well
    // catches an address that parsing would change.
    EXPECT_EQ(opened.at(0).toString(), link.address);
    EXPECT_TRUE(box.isVisible());
  }
}

TEST_F(AboutBoxTest, EnterAndSpaceOnAFocusedLinkOpenItToo) {
  for (const LinkCase& link : kLinks) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
      SCOPED_TRACE(std::string(link.label) + " key " + std::to_string(key));
      opened.clear();
      QTest::keyClick(Label(link.label), key);
      ASSERT_EQ(opened.size(), 1);
      EXPECT_EQ(opened.at(0), QUrl(link.address));
      EXPECT_TRUE(box.isVisible());
    }
  }
}

TEST_F(AboutBoxTest, APressOnALinkReleasedElsewhereOpensNothing) {
  QLabel* link = Label("Label4");
  QTest::mousePress(link, Qt::LeftButton);
  // The point is relative to the label, whose top left corner is (0, 0), so (-5, -5) lies outside
  // it. The release still goes to the label that took the press, as Qt does with a held button.
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AboutBoxTest, AClickOnThePictureThePlainTextsOrTheBackgroundClosesIt) {
  for (const char* name : {"Image1", "Label1", "Label2", "Label3", "Label6"}) {
    SCOPED_TRACE(name);
    // The click of the pass before has closed the box, so it must be shown again or the check
    // below would pass without a click.
    box.show();
    QTest::mouseClick(Label(name), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
  }
  box.show();
  // Four pixels in from the top right corner: at a width of 257 this is (253, 4). The click goes
  // to the box itself, not to a label.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, 4));
  EXPECT_FALSE(box.isVisible());
  EXPECT_TRUE(opened.isEmpty());
}

TEST(AboutBoxIcon, ShowsTheProgramIconAtItsSize) {
  TFormInfo box;
  auto* image = box.findChild<QLabel*>("Image1");
  ASSERT_NE(image, nullptr);
  const QImage shown = image->pixmap().toImage();
  // Two null images compare equal, so without this check a missing icon on both sides could pass
  // the comparison at the end.
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.size(), QSize(49, 49));
  EXPECT_EQ(shown, ProgramIcon().pixmap(49, 49).toImage());
}

}  // namespace
