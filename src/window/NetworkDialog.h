// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One network of networks.ini, to add or to edit: its name and each of its
// settings in a field of its own, checked as reading the file checks them
// when OK is pressed. A setting that will not do is named in the error box
// and the dialog stays open on its field.
//
// Names, as a part's objectName:
//
//   FormNetzwerk        this dialog, of the class TFormNetzwerk
//   EditName            the section's name
//   EditNetwork         network (ADDRESS/PREFIX)
//   EditRelay           relay (an ssh destination; empty for none)
//   ComboStatus         status: direct or through the relay
//   EditProbe           probe (icmp, tcp:PORT)
//   EditShutdown        shutdown
//   EditWakeCommand     wake-command
//   ButtonOk, ButtonCancel

#include "list/networks/networks_file.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormNetzwerk : public QDialog {
  Q_OBJECT

public:
  // `others` are the file's other networks, which the name and the network
  // must not repeat; `language` the main window's language code.
  TFormNetzwerk(const NetworkSettings& network, NetworksFile others, const QString& language,
                QWidget* parent = nullptr);

  // The network as the fields say it, once OK has accepted them.
  const NetworkSettings& Network() const { return network_; }

  // OK: takes the fields when they will all do (then accept()), otherwise
  // shows why in the error box and keeps the dialog open.
  void ButtonOkClick();

private:
  QString Text(int index) const;
  QLineEdit* AddField(class QFormLayout* form, const char* name, int label, const QString& value);

  NetworkSettings network_;
  NetworksFile others_;
  QString language_;

  QLineEdit* name_;
  QLineEdit* address_;
  QLineEdit* relay_;
  QComboBox* status_;
  QLineEdit* probe_;
  QLineEdit* shutdown_;
  QLineEdit* wakeCommand_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};
