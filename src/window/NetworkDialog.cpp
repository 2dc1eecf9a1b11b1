// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/NetworkDialog.h"

#include "list/texts/language_table.h"
#include "net/base/errors.h"
#include "window/ErrorGuard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the form for one network and turns its fields back into settings. The constructor fills
// the fields from the network passed in, and nothing is written back before OK. ButtonOkClick then
// works on a copy, checks it field by field and afterwards together with others_, and stores it in
// network_ only when all checks pass. A refusal leaves ButtonOkClick as an exception, so the
// button calls it through RunGuarded.
constexpr int kFieldWidth = 280;

}  // namespace

TFormNetzwerk::TFormNetzwerk(const NetworkSettings& network, NetworksFile others, const QString& language,
                             QWidget* parent)
    : QDialog(parent), network_(network), others_(std::move(others)), language_(language) {
  setObjectName(QStringLiteral("FormNetzwerk"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(Text(kTextNetworksColumnNetwork));

  auto* form = new QFormLayout;
  name_ = AddField(form, "EditName", kTextNetworksColumnName, network.name);
  // A network with neither a header line nor a name starts with a blank field, instead of the text
  // of whatever its network value holds.
  address_ = AddField(form, "EditNetwork", kTextNetworksColumnNetwork,
                      network.layout.headerLine > 0 || !network.name.isEmpty()
                          ? QString::fromStdString(network.network.Text())
                          : QString());
  relay_ = AddField(form, "EditRelay", kTextNetworksColumnRelay, network.relay);
  status_ = new QComboBox(this);
  status_->setObjectName(QStringLiteral("ComboStatus"));
  status_->addItem(Text(kTextNetworksStatusDirect));
  status_->addItem(Text(kTextNetworksStatusRelay));
  // Index 0 is direct and 1 is the relay, by the order of the addItem calls; ButtonOkClick reads
  // the index back the same way.
  status_->setCurrentIndex(network.status == StatusWay::Relay ? 1 : 0);
  auto* statusLabel = new QLabel(Text(kTextNetworksColumnStatus), this);
  statusLabel->setBuddy(status_);
  status_->setAccessibleName(Text(kTextNetworksColumnStatus));
  form->addRow(statusLabel, status_);
  probe_ = AddField(form, "EditProbe", kTextNetworksProbe, ProbeText(network.probe));
  shutdown_ = AddField(form, "EditShutdown", kTextNetworksShutdown, network.shutdown);
  wakeCommand_ = AddField(form, "EditWakeCommand", kTextNetworksWakeCommand, network.wakeCommand);

  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setObjectName(QStringLiteral("ButtonOk"));
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(Text(kTextSearchCancel), this);
  cancelButton_->setObjectName(QStringLiteral("ButtonCancel"));
  // Keeps OK the default button when the focus moves to Cancel.
  cancelButton_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(okButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonOkClick(); }); });
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  name_->setFocus(Qt::OtherFocusReason);
}

QString TFormNetzwerk::Text(int index) const { return LanguageString(LanguagePosition(language_), index); }

QLineEdit* TFormNetzwerk::AddField(QFormLayout* form, const char* name, int label, const QString& value) {
  auto* edit = new QLineEdit(value, this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumWidth(kFieldWidth);
  auto* caption = new QLabel(Text(label), this);
  caption->setBuddy(edit);
  edit->setAccessibleName(Text(label));
  form->addRow(caption, edit);
  return edit;
}

void TFormNetzwerk::ButtonOkClick() {
  // Starting from network_ carries along what the form has no field for, such as layout.
  NetworkSettings network = network_;
  network.name = name_->text().trimmed();
  // Each field as reading the file takes its value; the first that will not
  // do is named and gets the focus.
  const std::pair<QLineEdit*, const char*> fields[] = {
      {address_, kKeyNetwork}, {probe_, kKeyProbe}, {shutdown_, kKeyShutdown}, {wakeCommand_, kKeyWakeCommand}};
  // Never returns: the throw ends ButtonOkClick at the first problem, so the checks below need no
  // return of their own. The focus is set before that, while the field is known.
  auto refuse = [&](QWidget* field, const NetworksProblem& problem) {
    field->setFocus(Qt::OtherFocusReason);
    throw KelvanoError(NetworksProblemText(problem, {}, LanguagePosition(language_)).toStdString());
  };
  if (const auto problem = CheckNetworkName(network.name)) refuse(name_, *problem);
  for (const auto& [field, key] : fields)
    if (const auto problem = ApplySetting(network, QString::fromLatin1(key), field->text().trimmed()))
      refuse(field, *problem);
  const QString relay = relay_->text().trimmed();
  // An empty field is not passed to ApplySetting, so without this clearing a relay the user has
  // deleted would stay in the copy.
  network.relay.clear();
  if (!relay.isEmpty())
    if (const auto problem = ApplySetting(network, QString::fromLatin1(kKeyRelay), relay)) refuse(relay_, *problem);
  network.status = status_->currentIndex() == 1 ? StatusWay::Relay : StatusWay::Direct;
  // What only the whole file shows: a name or network another section has,
  // the status through a relay that is not there.
  NetworksFile whole = others_;
  // The edited network joins the others here, so others_ must not hold its old entry, or an
  // unchanged name would clash with itself.
  whole.networks.push_back(network);
  if (const auto problem = CheckNetworks(whole)) {
    // The name field is the fallback for problem kinds other than the two below.
    QWidget* field = name_;
    if (problem->kind == NetworksProblem::Kind::SameNetworkTwice) field = address_;
    if (problem->kind == NetworksProblem::Kind::StatusRelayWithoutRelay) field = status_;
    NetworksProblem withoutLine = *problem;
    // This list was put together in memory, so a line number would point the user to no place in
    // it.
    withoutLine.line = 0;
    refuse(field, withoutLine);
  }
  // Stored before accept(), whose signals may lead a slot to read Network().
  network_ = network;
  accept();
}
