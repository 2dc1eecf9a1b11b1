// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search dialog: the computers on the local networks, found as
// kelvano-cli discover finds them, for the user to tick and add.
//
// Each showing starts a new search (ComputerSearch, on a worker thread), so
// the window never waits: the rows come when the networks have been
// searched, their names when they are looked up. Computers whose MAC
// address the list has already are shown as present and cannot be ticked.
// Space ticks or unticks the current row, whichever of its cells is
// current; Ctrl+A ticks every new one. "Hinzufügen" says how many it will
// add ("Hinzufügen (3)"; with none ticked it is disabled and says only
// "Hinzufügen"), appends them as the add dialog appends an entry and closes
// the dialog; "Abbrechen", Escape or the close box close it
// without adding, and cancel a search still running. What the search found,
// and what it could not do (no IPv4 network, nothing found, networks too
// large, names that did not come, an error), the status line says.
//
// Names, as a part's objectName or as a public entry point:
//
//   FormSuchen            this dialog (objectName), of the class TFormSuchen,
//                         opened by TForm1::ComputerSuchen1Click
//   LabelStatus           statusLabel_: what the search is doing or found
//   ListViewFound         listView_ (of FoundComputers): name, address, MAC,
//                         whether listed; to a screen reader a table whose new
//                         computers' name cells are check boxes
//                         (FoundListAccessible.h)
//   ButtonAdd             addButton_
//   ButtonCancel          cancelButton_
//   ButtonAddClick, LocalizeSearchDialog   public entry points: adding the ticked
//                         computers (AddTypedEntry); the dialog's texts
//   FormShow              run each time the dialog is shown: starts the search

#include "list/search/computer_search.h"
#include "list/search/found_computers.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class ComputerList;
class QLabel;
class QPushButton;
class QTreeView;

class TFormSuchen : public QDialog {
  Q_OBJECT

public:
  // Returns the main window's current language code ("DE", "EN", "PL").
  using LanguageSource = std::function<QString()>;

  // `work` is the search itself; tests give one of their own.
  TFormSuchen(ComputerList& list, LanguageSource currentLanguage, SearchWork work = NetworkSearch(),
              QWidget* parent = nullptr);

  // Caption, columns, buttons and status line in the language `code`.
  void LocalizeSearchDialog(const QString& code);

  // Appends the ticked computers to the list and closes the dialog.
  void ButtonAddClick();

  // What the dialog lists.
  const FoundComputers& Found() const { return found_; }
  FoundComputers& Found() { return found_; }
  // While the search of this showing runs.
  bool Searching() const { return search_.Running(); }

protected:
  void showEvent(QShowEvent* event) override;
  // Space and Ctrl+A in the list.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Every way of closing ends a search still running.
  void done(int result) override;

private:
  enum class Phase { Searching, Found, Failed };

  void FormShow();
  void SearchPlanned(const QStringList& searched, const QStringList& tooLarge);
  void ComputersFound(const QList<FoundComputer>& computers);
  void NamesFound(const QStringList& names, int unanswered);
  void AddressesMissed(int tableFull, int notAsked, const QString& reason);
  void SearchFinished(const QString& error);
  void ShowStatus();
  void UpdateAddButton();
  QString Text(int index) const;

  ComputerList& list_;
  LanguageSource currentLanguage_;
  QString language_;
  FoundComputers found_;
  ComputerSearch search_;

  // The search of this showing, as far as it has come.
  Phase phase_ = Phase::Searching;
  QStringList searched_;
  QStringList tooLarge_;
  int unanswered_ = 0;
  int tableFull_ = 0;
  int notAsked_ = 0;
  QString notAskedReason_;
  QString error_;

  QLabel* statusLabel_;
  QTreeView* listView_;
  QPushButton* addButton_;
  QPushButton* cancelButton_;
};
