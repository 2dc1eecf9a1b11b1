// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The networks dialog: the networks of networks.ini, to add, edit and
// remove (each change is saved at once, as safely as the list file: under
// its lock, and only when nobody changed the file since it was read), and
// "Verbindung testen", which runs ssh RELAY kelvano-cli --version for the
// selected network on a worker and shows the answer or ssh's reason, the
// window usable meanwhile.
//
// Names, as a part's objectName or as a public entry point:
//
//   FormNetzwerke          this dialog, of the class TFormNetzwerke, opened
//                          by TForm1::Netzwerke1Click
//   ListViewNetworks       networks_: name, network, relay, status
//   ButtonNetworkAdd, ButtonNetworkEdit, ButtonNetworkRemove,
//   ButtonTestConnection, ButtonClose
//   LabelTestResult        what the connection test found
//   ReadNetworks           public: reads the file before the dialog opens;
//                          throws, naming line and key, for a damaged one
//   AddClick, EditClick, RemoveClick, TestConnectionClick   the buttons
//   SetEditDialogAnswer    tests: the edit dialog is not shown; the given
//                          function fills it and answers instead

#include "list/networks/networks_store.h"
#include "list/worker/remote_work.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TFormNetzwerk;

class TFormNetzwerke : public QDialog {
  Q_OBJECT

public:
  using LanguageSource = std::function<QString()>;
  TFormNetzwerke(LanguageSource currentLanguage, QWidget* parent = nullptr);

  // Reads networks.ini (NetworksFilePath) into the dialog. Throws
  // KelvanoError with the problem, by line and key, for a file that cannot
  // be read whole: the dialog does not open on half a file.
  void ReadNetworks();

  void AddClick();
  void EditClick();
  void RemoveClick();
  void TestConnectionClick();

  const NetworksFile& Networks() const { return read_.file; }
  // The connection tests still running.
  RemoteWork& Tests() { return tests_; }

  // Instead of showing the edit dialog modally, `answer` gets it (its
  // fields filled) and returns whether it was accepted.
  void SetEditDialogAnswer(std::function<bool(TFormNetzwerk&)> answer) { editAnswer_ = std::move(answer); }

protected:
  // Every way of closing stops a connection test still running.
  void done(int result) override;

private:
  QString Text(int index) const;
  void Localize();
  void ShowNetworks(const QString& selectName = {});
  int SelectedNetwork() const;
  // Runs the edit dialog for `network`; returns it as accepted, or none.
  std::optional<NetworkSettings> Edited(const NetworkSettings& network, NetworksFile others);
  // Saves `file`; shows why in the error box when it could not be saved.
  // Reads the file again either way.
  void Save(const NetworksFile& file, const QString& selectName);
  void UpdateButtons();

  LanguageSource currentLanguage_;
  QString language_;
  QString path_;
  NetworksRead read_;
  RemoteWork tests_;
  std::function<bool(TFormNetzwerk&)> editAnswer_;

  QTreeWidget* networks_;
  QPushButton* addButton_;
  QPushButton* editButton_;
  QPushButton* removeButton_;
  QPushButton* testButton_;
  QPushButton* closeButton_;
  QLabel* testResult_;
};
