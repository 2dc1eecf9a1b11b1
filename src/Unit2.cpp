#include "Unit2.h"

#include "ErrorGuard.h"
#include "MessageBoxes.h"
#include "computer_list.h"
#include "language_table.h"
#include "text_codec.h"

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
  GroupBox = Make<QGroupBox>(this, "GroupBox", QRect(8, 6, 273, 155));
  LabelHost = MakeLabel(GroupBox, "LabelHost", QPoint(16, 32));
  LabelBeschr = MakeLabel(GroupBox, "LabelBeschr", QPoint(16, 56));
  LabelMAC = MakeLabel(GroupBox, "LabelMAC", QPoint(16, 80));
  EditHost = MakeEdit(GroupBox, "EditHost", 24, kHintHost);
  EditBeschr = MakeEdit(GroupBox, "EditBeschr", 48, kHintDescription);
  EditMAC = MakeEdit(GroupBox, "EditMAC", 72, kHintMac);
  ButtonAdd = Make<QPushButton>(GroupBox, "ButtonAdd", QRect(14, 120, 243, 25));
  LabelHost->setBuddy(EditHost);
  LabelBeschr->setBuddy(EditBeschr);
  LabelMAC->setBuddy(EditMAC);

  // Enter in a field must not add: the button is nobody's default.
  ButtonAdd->setAutoDefault(false);
  ButtonAdd->setDefault(false);
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonAddClick(); }); });

  setTabOrder(EditHost, EditBeschr);
  setTabOrder(EditBeschr, EditMAC);
  setTabOrder(EditMAC, ButtonAdd);
}

void TForm2::LocalizeAddDialog(const QString& code) {
  const int position = LanguagePosition(code);
  const auto text = [position](int index) { return LanguageString(position, index); };
  const QString colon = QStringLiteral(":");
  setWindowTitle(text(kTextAddCaption));
  ButtonAdd->setText(text(kTextAddButton));
  MsgMacInvalid = text(kTextMsgMacInvalid);
  MsgMacExample = text(kTextMsgMacExample);
  LabelHost->setText(text(kTextColumnComputer) + colon);
  LabelBeschr->setText(text(kTextColumnDescription) + colon);
  LabelMAC->setText(text(kTextColumnMac) + colon);
  for (QLabel* label : {LabelHost, LabelBeschr, LabelMAC}) label->adjustSize();
  GroupBox->setTitle(text(kTextAddGroupBox));
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show is the window system restoring the dialog, not the
  // program showing it again.
  if (!event->spontaneous()) RunGuarded(this, [this] { FormShow(); });
}

void TForm2::FormShow() {
  LocalizeAddDialog(currentLanguage_ ? currentLanguage_() : QString());
  EditHost->setFocus(Qt::OtherFocusReason);
}

// Length and dash are counted in the list's bytes, the form in which the
// text is kept: in the 8-bit code page one byte is one character, and a
// character the code page cannot hold is already its "?".
bool TForm2::IsAcceptableMacText(const QByteArray& mac) {
  return mac.size() == kMacTextLength && mac.contains('-');
}

void TForm2::ButtonAddClick() {
  if (EditHost->text().isEmpty() || EditBeschr->text().isEmpty() || EditMAC->text().isEmpty()) return;

  // Checked in the list's bytes, the form the text will be kept in.
  if (!IsAcceptableMacText(TextCodec::System().Encode(EditMAC->text()))) {
    ShowPlainMessage(this, MsgMacInvalid + QString::fromLatin1(kMacMessageLineBreak) + MsgMacExample);
    return;
  }

  // The texts go in exactly as typed: no trimming, no change of case.
  if (AddTypedEntry(list_, EditHost->text(), EditBeschr->text(), EditMAC->text())) {
    EditHost->clear();
    EditBeschr->clear();
    EditMAC->clear();
  }
  accept();
}
