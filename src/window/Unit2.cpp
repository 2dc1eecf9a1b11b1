// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Unit2.h"

#include "list/model/computer_list.h"
#include "list/texts/language_table.h"
#include "list/texts/text_codec.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

// The hints show what to type and stay German in every language.
constexpr const char* kHintHost = "Beispiel: PC-1";
constexpr const char* kHintDescription = "Beispiel: Vorname Name";
constexpr const char* kHintMac = "Beispiel: 00-00-00-00-00-00";

// Between the two lines of the MAC message: line feed, then carriage return.
constexpr const char* kMacMessageLineBreak = "\n\r";

template <typename Widget>
Widget* Make(QWidget* parent, const char* name, QRect geometry) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QPoint place) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(place);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int top, const char* hint) {
  auto* edit = Make<QLineEdit>(parent, name, QRect(104, top, 153, 21));
  edit->setToolTip(QString::fromUtf8(hint));
  return edit;
}

}  // namespace

TForm2::TForm2(ComputerList& list, LanguageSource currentLanguage, QWidget* parent)
    : QDialog(parent), list_(list), currentLanguage_(std::move(currentLanguage)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(289, 169);

  // Places inside the group box are relative to it.
  groupBox_ = Make<QGroupBox>(this, "GroupBox", QRect(8, 6, 273, 155));
  hostLabel_ = MakeLabel(groupBox_, "LabelHost", QPoint(16, 32));
  descriptionLabel_ = MakeLabel(groupBox_, "LabelBeschr", QPoint(16, 56));
  macLabel_ = MakeLabel(groupBox_, "LabelMAC", QPoint(16, 80));
  hostEdit_ = MakeEdit(groupBox_, "EditHost", 24, kHintHost);
  descriptionEdit_ = MakeEdit(groupBox_, "EditBeschr", 48, kHintDescription);
  macEdit_ = MakeEdit(groupBox_, "EditMAC", 72, kHintMac);
  addButton_ = Make<QPushButton>(groupBox_, "ButtonAdd", QRect(14, 120, 243, 25));
  hostLabel_->setBuddy(hostEdit_);
  descriptionLabel_->setBuddy(descriptionEdit_);
  macLabel_->setBuddy(macEdit_);

  // Enter in a field must not add: the button is nobody's default.
  addButton_->setAutoDefault(false);
  addButton_->setDefault(false);
  connect(addButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonAddClick(); }); });

  setTabOrder(hostEdit_, descriptionEdit_);
  setTabOrder(descriptionEdit_, macEdit_);
  setTabOrder(macEdit_, addButton_);
}

void TForm2::LocalizeAddDialog(const QString& code) {
  const int position = LanguagePosition(code);
  const auto text = [position](int index) { return LanguageString(position, index); };
  const QString colon = QStringLiteral(":");
  setWindowTitle(text(kTextAddCaption));
  addButton_->setText(text(kTextAddButton));
  MsgMacInvalid = text(kTextMsgMacInvalid);
  MsgMacExample = text(kTextMsgMacExample);
  hostLabel_->setText(text(kTextColumnComputer) + colon);
  descriptionLabel_->setText(text(kTextColumnDescription) + colon);
  macLabel_->setText(text(kTextColumnMac) + colon);
  for (QLabel* label : {hostLabel_, descriptionLabel_, macLabel_}) label->adjustSize();
  groupBox_->setTitle(text(kTextAddGroupBox));
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show is the window system restoring the dialog, not the
  // program showing it again.
  if (!event->spontaneous()) RunGuarded(this, [this] { FormShow(); });
}

void TForm2::FormShow() {
  LocalizeAddDialog(currentLanguage_ ? currentLanguage_() : QString());
  hostEdit_->setFocus(Qt::OtherFocusReason);
}

// Length and dash are counted in the list's bytes, the form in which the
// text is kept: in the 8-bit code page one byte is one character, and a
// character the code page cannot hold is already its "?".
bool TForm2::IsAcceptableMacText(const QByteArray& mac) {
  return mac.size() == kMacTextLength && mac.contains('-');
}

void TForm2::ButtonAddClick() {
  if (hostEdit_->text().isEmpty() || descriptionEdit_->text().isEmpty() || macEdit_->text().isEmpty()) return;

  // Checked in the list's bytes, the form the text will be kept in.
  if (!IsAcceptableMacText(TextCodec::System().Encode(macEdit_->text()))) {
    ShowPlainMessage(this, MsgMacInvalid + QString::fromLatin1(kMacMessageLineBreak) + MsgMacExample);
    return;
  }

  // The texts go in exactly as typed: no trimming, no change of case.
  if (AddTypedEntry(list_, hostEdit_->text(), descriptionEdit_->text(), macEdit_->text())) {
    hostEdit_->clear();
    descriptionEdit_->clear();
    macEdit_->clear();
  }
  accept();
}
