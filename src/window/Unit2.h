// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-entry dialog: host, description and MAC text of a new computer.
//
// Created once with the main window's list and a way to ask for its current
// language; shown modally for every new entry. Its texts follow the language
// each time it is shown. The MAC text is checked only loosely here (length
// and a dash); the full conversion happens when the computer is woken.
//
// Names. Each documented name stays searchable, as a part's objectName or
// as a public entry point; the members behind the parts carry their roles:
//
//   TForm2, Form2                     this dialog: the class, and its objectName
//   GroupBox                          groupBox_
//   LabelHost, LabelBeschr, LabelMAC  hostLabel_, descriptionLabel_, macLabel_
//   EditHost, EditBeschr, EditMAC     hostEdit_, descriptionEdit_, macEdit_
//   ButtonAdd                         addButton_
//   ButtonAddClick, LocalizeAddDialog public entry points: check and add
//                                     (AddTypedEntry); the dialog's texts
//   FormShow                          run each time the dialog is shown

#include <QDialog>
#include <QString>

#include <functional>

class ComputerList;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 : public QDialog {
  Q_OBJECT

public:
  // Returns the main window's current language code ("DE", "EN", "PL").
  using LanguageSource = std::function<QString()>;

  TForm2(ComputerList& list, LanguageSource currentLanguage, QWidget* parent = nullptr);

  // Caption, group box, labels and button in the language `code`; also
  // loads the MAC messages.
  void LocalizeAddDialog(const QString& code);

  // Validates the three fields and adds the entry (the button's handler).
  void ButtonAddClick();

  // A MAC text passes when it is this long (in the list's bytes) and holds
  // at least one dash; nothing more is looked at.
  static constexpr int kMacTextLength = 17;
  static bool IsAcceptableMacText(const QByteArray& mac);

  QString MsgMacInvalid;
  QString MsgMacExample;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Each time the dialog is shown.
  void FormShow();

  ComputerList& list_;
  LanguageSource currentLanguage_;

  QGroupBox* groupBox_;
  QLabel* hostLabel_;
  QLabel* descriptionLabel_;
  QLabel* macLabel_;
  QLineEdit* hostEdit_;
  QLineEdit* descriptionEdit_;
  QLineEdit* macEdit_;
  QPushButton* addButton_;
};
