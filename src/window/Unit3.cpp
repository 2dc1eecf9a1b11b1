// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Unit3.h"

#include "net/base/program_version.h"
#include "window/AboutSettings.h"
#include "window/ImageList1.h"
#include "window/LinkLabel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Builds a fixed-size box from plain labels and clickable address labels, placed by hand without a
// layout. Each address label is wired to a handler that passes its address through OpenAddress to
// a replaceable opener. A press and release of the left button that reach the dialog itself,
// tracked in pressed_, close it.
constexpr const char* kCaption = "Info...";
constexpr const char* kAuthorPrefix = "Autor: ";
constexpr const char* kTranslatorPrefix = "Übersetzung: ";
constexpr const char* kFreeware = "Dieses Programm ist Freeware.";
constexpr const char* kMailScheme = "mailto:";

constexpr int kIconSize = 49;

// Decoding as UTF-8 matters for kTranslatorPrefix: read as Latin-1, its first letter would become
// two wrong characters.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Plain text format keeps a "<" or "&" in a name from being read as markup. With no layout to size
// the label, adjustSize must follow the text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->move(place);
  label->adjustSize();
  return label;
}

LinkLabel* MakeLink(QWidget* parent, const char* name, const QString& address, QPoint place) {
  auto* link = new LinkLabel(address, parent);
  link->setObjectName(QString::fromLatin1(name));
  link->move(place);
  return link;
}

}  // namespace

TFormInfo::TFormInfo(QWidget* parent)
    : QDialog(parent), openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("FormInfo"));
  setWindowTitle(Text(kCaption));
  // CustomizeWindowHint drops the default title bar hints, so the listed ones apply and there is
  // no minimize or maximize button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(257, 201);

  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("Image1"));
  icon_->setGeometry(16, 8, kIconSize, kIconSize);
  icon_->setAlignment(Qt::AlignCenter);
  // An icon may deliver a pixmap smaller than asked for; the centred alignment above then keeps it
  // in the middle of the 49 by 49 square.
  icon_->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));

  titleLabel_ = MakeLabel(this, "Label1", Text(kProgramNameAndVersion), QPoint(72, 24));
  QFont title = titleLabel_->font();
  title.setBold(true);
  title.setPixelSize(16);
  titleLabel_->setFont(title);
  // MakeLabel sized the label for the default font, so the larger bold text would be cut off
  // without a second adjustSize.
  titleLabel_->adjustSize();

  authorLabel_ = MakeLabel(this, "Label2", Text(kAuthorPrefix) + Text(kAuthorName), QPoint(16, 64));
  authorWebLink_ = MakeLink(this, "Label4", Text(kAuthorWeb), QPoint(16, 80));
  authorMailLink_ = MakeLink(this, "Label5", Text(kAuthorMail), QPoint(16, 96));
  translatorLabel_ = MakeLabel(this, "Label6", Text(kTranslatorPrefix) + Text(kTranslatorName), QPoint(16, 120));
  translatorWebLink_ = MakeLink(this, "Label7", Text(kTranslatorWeb), QPoint(16, 136));
  translatorMailLink_ = MakeLink(this, "Label8", Text(kTranslatorMail), QPoint(16, 152));
  freewareLabel_ = MakeLabel(this, "Label3", Text(kFreeware), QPoint(16, 176));

  connect(authorWebLink_, &LinkLabel::clicked, this, &TFormInfo::Label4Click);
  connect(authorMailLink_, &LinkLabel::clicked, this, &TFormInfo::Label5Click);
  connect(translatorWebLink_, &LinkLabel::clicked, this, &TFormInfo::Label7Click);
  connect(translatorMailLink_, &LinkLabel::clicked, this, &TFormInfo::Label8Click);
}

void TFormInfo::FormClick() { close(); }

void TFormInfo::Label4Click() { OpenAddress(Text(kAuthorWeb)); }
void TFormInfo::Label5Click() { OpenAddress(Text(kMailScheme) + Text(kAuthorMail)); }
void TFormInfo::Label7Click() { OpenAddress(Text(kTranslatorWeb)); }
void TFormInfo::Label8Click() { OpenAddress(Text(kMailScheme) + Text(kTranslatorMail)); }

void TFormInfo::OpenAddress(const QString& address) {
  // SetUrlOpener accepts an empty function too, and calling one would throw.
  if (openUrl_) openUrl_(QUrl(address));
}

// The picture and the plain labels take no mouse clicks themselves, so their
// clicks arrive here like clicks on the background; the address labels keep
// theirs.
void TFormInfo::mousePressEvent(QMouseEvent* event) {
  // Each press sets the flag anew, so pressing the right button while the left is held cancels the
  // click.
  pressed_ = event->button() == Qt::LeftButton;
  QDialog::mousePressEvent(event);
}

void TFormInfo::mouseReleaseEvent(QMouseEvent* event) {
  // Read before the flag is reset below; closing comes last, after the base class has handled the
  // release.
  const bool click = pressed_ && event->button() == Qt::LeftButton;
  pressed_ = false;
  QDialog::mouseReleaseEvent(event);
  if (click) FormClick();
}
