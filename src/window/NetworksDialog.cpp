// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/NetworksDialog.h"

#include "list/texts/language_table.h"
#include "list/texts/remote_texts.h"
#include "net/base/errors.h"
#include "net/remote/ssh_command.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"
#include "window/NetworkDialog.h"
#include "window/RowListView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lists the networks of a settings file in a row list and lets the user add, edit, remove and test
// them. ReadNetworks fills read_, which the list and the handlers share; a row's position in the
// list is its index in read_.file.networks. The handlers for add, edit and remove change a copy of
// the file and pass it to Save, which writes it, reads it back and rebuilds the rows. The
// connection test runs apart from this on tests_, whose worker posts its result back to the
// dialog.
constexpr QSize kDialogSize(600, 320);
// One width for each of the four columns; keep this in step with setColumnCount and the header
// labels.
constexpr int kColumnWidths[] = {150, 130, 150, 120};

// What a relay says when asked for its version: its first line.
QString FirstLine(const std::string& output) {
  const QString text = QString::fromUtf8(output).trimmed();
  // The first trim has dropped leading blank lines, the last one drops a carriage return: "\nabc
  // 1\r\nmore" gives "abc 1". Without a line break indexOf gives -1, and left(-1) keeps the whole
  // text.
  return text.left(text.indexOf(u'\n')).trimmed();
}

}  // namespace

// Builds and connects the widgets but reads no file and sets no captions: ReadNetworks must run
// before the dialog is shown.
TFormNetzwerke::TFormNetzwerke(LanguageSource currentLanguage, QWidget* parent)
    : QDialog(parent), currentLanguage_(std::move(currentLanguage)), path_(NetworksFilePath()) {
  setObjectName(QStringLiteral("FormNetzwerke"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(kDialogSize);

  networks_ = new QTreeWidget(this);
  networks_->setColumnCount(4);
  ShapeRowList(*networks_, QStringLiteral("ListViewNetworks"), kColumnWidths);

  auto button = [this](const char* name) {
    auto* made = new QPushButton(this);
    made->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise; Enter in the list would then
    // press one of them besides editing the network.
    made->setAutoDefault(false);
    return made;
  };
  addButton_ = button("ButtonNetworkAdd");
  editButton_ = button("ButtonNetworkEdit");
  removeButton_ = button("ButtonNetworkRemove");
  testButton_ = button("ButtonTestConnection");
  closeButton_ = button("ButtonClose");

  testResult_ = new QLabel(this);
  testResult_->setObjectName(QStringLiteral("LabelTestResult"));
  testResult_->setWordWrap(true);
  // The label shows a relay's output and ssh's messages, which must not be taken for rich text.
  testResult_->setTextFormat(Qt::PlainText);
  testResult_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {addButton_, editButton_, removeButton_, testButton_}) side->addWidget(b);
  side->addStretch();
  side->addWidget(closeButton_);
  auto* top = new QHBoxLayout;
  top->addWidget(networks_, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(testResult_);

  setTabOrder(networks_, addButton_);
  setTabOrder(addButton_, editButton_);
  setTabOrder(editButton_, removeButton_);
  setTabOrder(removeButton_, testButton_);
  setTabOrder(testButton_, closeButton_);

  // Wraps a handler for use as a slot: Save and others throw KelvanoError, and an exception must
  // not travel through Qt's signal delivery.
  auto guarded = [this](void (TFormNetzwerke::*handler)()) {
    return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(addButton_, &QPushButton::clicked, this, guarded(&TFormNetzwerke::AddClick));
  connect(editButton_, &QPushButton::clicked, this, guarded(&TFormNetzwerke::EditClick));
  connect(removeButton_, &QPushButton::clicked, this, guarded(&TFormNetzwerke::RemoveClick));
  connect(testButton_, &QPushButton::clicked, this, guarded(&TFormNetzwerke::TestConnectionClick));
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  // Enter or a double click on a network edits it.
  connect(networks_, &QTreeWidget::itemActivated, this, guarded(&TFormNetzwerke::EditClick));
  connect(networks_, &QTreeWidget::itemSelectionChanged, this, &TFormNetzwerke::UpdateButtons);
  // The end of a test changes no selection, so the test button needs this signal to be usable
  // again.
  connect(&tests_, &RemoteWork::pieceEnded, this, &TFormNetzwerke::UpdateButtons);
}

QString TFormNetzwerke::Text(int index) const { return LanguageString(LanguagePosition(language_), index); }

void TFormNetzwerke::Localize() {
  // Asked once for each ReadNetworks and then kept, so captions and messages stay in one language
  // until the next read.
  language_ = currentLanguage_ ? currentLanguage_() : QString();
  setWindowTitle(Text(kTextNetworksCaption));
  networks_->setHeaderLabels({Text(kTextNetworksColumnName), Text(kTextNetworksColumnNetwork),
                              Text(kTextNetworksColumnRelay), Text(kTextNetworksColumnStatus)});
  networks_->setAccessibleName(Text(kTextNetworksCaption));
  addButton_->setText(Text(kTextNetworksAdd));
  editButton_->setText(Text(kTextNetworksEdit));
  removeButton_->setText(Text(kTextNetworksRemove));
  testButton_->setText(Text(kTextTestConnection));
  closeButton_->setText(Text(kTextNetworksClose));
  testResult_->setAccessibleName(Text(kTextTestConnection));
}

// Localize comes first because the error text needs the language. read_ is replaced only after the
// check, so a damaged file leaves the networks read earlier in place.
void TFormNetzwerke::ReadNetworks() {
  Localize();
  NetworksRead read = ReadNetworksFile(path_);
  if (read.problem)
    throw KelvanoError(
        Text(kTextMsgNetworksProblem).arg(NetworksProblemText(*read.problem, path_, LanguagePosition(language_))).toStdString());
  read_ = std::move(read);
  testResult_->clear();
  ShowNetworks();
  networks_->setFocus(Qt::OtherFocusReason);
}

// Adds the rows in file order, without sorting, as SelectedNetwork's result is used as an index
// into read_.file.networks.
void TFormNetzwerke::ShowNetworks(const QString& selectName) {
  networks_->clear();
  for (const NetworkSettings& network : read_.file.networks) {
    auto* item = new QTreeWidgetItem(networks_);
    item->setText(0, network.name);
    item->setText(1, QString::fromStdString(network.network.Text()));
    item->setText(2, network.relay);
    item->setText(3, Text(network.status == StatusWay::Relay ? kTextNetworksStatusRelay : kTextNetworksStatusDirect));
    // With no name given the first row is chosen: the item joins the tree as it is made, so the
    // count is 1 only for the first.
    if (network.name == selectName || (selectName.isEmpty() && networks_->topLevelItemCount() == 1))
      networks_->setCurrentItem(item);
  }
  // Called directly because an empty list selects nothing in the loop, and the buttons must still
  // be disabled.
  UpdateButtons();
}

int TFormNetzwerke::SelectedNetwork() const {
  const QList<QTreeWidgetItem*> selected = networks_->selectedItems();
  return selected.isEmpty() ? -1 : networks_->indexOfTopLevelItem(selected.front());
}

void TFormNetzwerke::UpdateButtons() {
  const bool one = SelectedNetwork() >= 0;
  editButton_->setEnabled(one);
  removeButton_->setEnabled(one);
  testButton_->setEnabled(one && tests_.Running() == 0);
}

// `others` are the networks besides the edited one. With editAnswer_ set, its true is not enough:
// the dialog's own result must be Accepted too.
std::optional<NetworkSettings> TFormNetzwerke::Edited(const NetworkSettings& network, NetworksFile others) {
  TFormNetzwerk dialog(network, std::move(others), language_, this);
  const bool accepted = editAnswer_ ? editAnswer_(dialog) : dialog.exec() == QDialog::Accepted;
  if (!accepted || dialog.result() != QDialog::Accepted) return std::nullopt;
  return dialog.Network();
}

// Reads the file back before any error is thrown, so the rows show what the file holds even after
// a failed save, and the next save starts from the newest read. If the file cannot be read back,
// the last good read stays. A failed save is reported ahead of a failed read.
void TFormNetzwerke::Save(const NetworksFile& file, const QString& selectName) {
  const NetworksSaved saved = SaveNetworksFile(file, path_, read_);
  NetworksRead again = ReadNetworksFile(path_);
  if (!again.problem) read_ = std::move(again);
  ShowNetworks(selectName);
  if (saved != NetworksSaved::Saved)
    throw KelvanoError(NetworksSavedText(saved, path_, LanguagePosition(language_)).toStdString());
  if (again.problem)
    throw KelvanoError(
        Text(kTextMsgNetworksProblem).arg(NetworksProblemText(*again.problem, path_, LanguagePosition(language_))).toStdString());
}

void TFormNetzwerke::AddClick() {
  const auto added = Edited(NetworkSettings{}, read_.file);
  if (!added) return;
  NetworksFile file = read_.file;
  file.networks.push_back(*added);
  Save(file, added->name);
}

// Also reached by activating a row. With A, B, C and B selected, position is 1, `others` holds A
// and C, and the saved file holds A, the edited B, C.
void TFormNetzwerke::EditClick() {
  const int position = SelectedNetwork();
  if (position < 0) return;
  NetworksFile others = read_.file;
  others.networks.erase(others.networks.begin() + position);
  const auto edited = Edited(read_.file.networks[position], others);
  if (!edited) return;
  NetworksFile file = read_.file;
  file.networks[position] = *edited;
  Save(file, edited->name);
}

void TFormNetzwerke::RemoveClick() {
  const int position = SelectedNetwork();
  if (position < 0) return;
  const QString name = read_.file.networks[position].name;
  if (!AskOkCancel(this, Text(kTextNetworksRemoveConfirm).arg(name), Text(kTextNetworksCaption))) return;
  NetworksFile file = read_.file;
  file.networks.erase(file.networks.begin() + position);
  // The empty name makes ShowNetworks select the first network left, if there is one.
  Save(file, {});
}

void TFormNetzwerke::TestConnectionClick() {
  const int position = SelectedNetwork();
  if (position < 0 || tests_.Running() > 0) return;
  const NetworkSettings& network = read_.file.networks[position];
  if (!network.HasRelay()) {
    testResult_->setText(Text(kTextTestConnectionNoRelay));
    return;
  }
  // Copied, not referenced: the window stays usable during the test, and a Save would replace
  // read_ and the network in it.
  const QString relay = network.relay;
  const int language = LanguagePosition(language_);
  testResult_->setText(Text(kTextTestConnectionRunning).arg(relay));
  const SshCommand command{relay.toStdString(), {}, {"kelvano-cli", "--version"}};
  // This function runs on the worker, where RunSshCommands may block, so it touches no widget; the
  // label is set only in the posted function. The stop token lets done() end the ssh run.
  tests_.Run([this, command, relay, language](std::stop_token stop, const RemoteWork::Post& post) {
    SshRunOptions options;
    options.stop = stop;
    const SshOutcome outcome = RunSshCommands({command}, options).front();
    // Runs on the dialog's thread, only while the dialog still wants it.
    post([this, outcome, command, relay, language] {
      // Both values go into one arg call, so a "%1" in the relay's output is not replaced in its
      // turn.
      testResult_->setText(outcome.Succeeded()
                               ? LanguageString(language, kTextTestConnectionAnswer).arg(relay, FirstLine(outcome.output))
                               : LanguageString(language, kTextTestConnectionFailed)
                                     .arg(relay, SshFailureText(outcome, command, language)));
    });
  });
  UpdateButtons();
}

// accept and reject both end here, so the Close button, Escape and the title bar all stop the
// test.
void TFormNetzwerke::done(int result) {
  tests_.Stop();
  UpdateButtons();
  QDialog::done(result);
}
