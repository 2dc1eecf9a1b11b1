// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Unit4.h"

#include "list/texts/language_table.h"
#include "net/names/reverse_names.h"
#include "net/rtnetlink/local_subnets.h"
#include "window/ErrorGuard.h"
#include "window/FoundListAccessible.h"
#include "window/RowListView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Runs one search per showing and turns its progress into rows, a status line and an add button.
// FormShow clears what the last showing left and starts search_, whose signals lead to slots that
// mostly just store what they are given. ShowStatus and UpdateAddButton then derive their texts
// from phase_ and the stored counts, so they can be called at any time. Adding is possible only in
// Phase::Found, and done() cancels the search on closing.
constexpr QSize kDialogSize(560, 340);
constexpr int kColumnWidths[FoundComputers::kColumnCount] = {160, 110, 130, 120};

}  // namespace

// The list is held by reference and must outlive the dialog. Nothing is searched here; the search
// starts with FormShow.
TFormSuchen::TFormSuchen(ComputerList& list, LanguageSource currentLanguage, SearchWork work, QWidget* parent)
    : QDialog(parent), list_(list), currentLanguage_(std::move(currentLanguage)), search_(std::move(work)) {
  setObjectName(QStringLiteral("FormSuchen"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(kDialogSize);

  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("LabelStatus"));
  statusLabel_->setWordWrap(true);
  statusLabel_->setTextFormat(Qt::PlainText);

  // Before the list can be asked for: its screen-reader side is our own.
  InstallFoundListAccessibility();
  listView_ = new QTreeView(this);
  listView_->setModel(&found_);
  ShapeRowList(*listView_, QStringLiteral("ListViewFound"), kColumnWidths);
  statusLabel_->setBuddy(listView_);
  // Key presses go to the focused list, not to the dialog, so the filter has to sit on the list to
  // see Space and Ctrl+A first.
  listView_->installEventFilter(this);

  addButton_ = new QPushButton(this);
  addButton_->setObjectName(QStringLiteral("ButtonAdd"));
  addButton_->setEnabled(false);
  // Enter adds what is ticked, as the default button of a dialog that picks.
  addButton_->setDefault(true);
  cancelButton_ = new QPushButton(this);
  cancelButton_->setObjectName(QStringLiteral("ButtonCancel"));
  // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter would
  // cancel while this button has the focus.
  cancelButton_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(addButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(statusLabel_);
  layout->addWidget(listView_, 1);
  layout->addLayout(buttons);

  setTabOrder(listView_, addButton_);
  setTabOrder(addButton_, cancelButton_);

  connect(addButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonAddClick(); }); });
  // reject ends in done(), so this path cancels a running search as well.
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&found_, &FoundComputers::checkedChanged, this, &TFormSuchen::UpdateAddButton);
  connect(&search_, &ComputerSearch::planned, this, &TFormSuchen::SearchPlanned);
  connect(&search_, &ComputerSearch::found, this, &TFormSuchen::ComputersFound);
  connect(&search_, &ComputerSearch::named, this, &TFormSuchen::NamesFound);
  connect(&search_, &ComputerSearch::missed, this, &TFormSuchen::AddressesMissed);
  connect(&search_, &ComputerSearch::finished, this, &TFormSuchen::SearchFinished);
}

// Reads language_, so LocalizeSearchDialog must have stored the code before a text is asked for.
QString TFormSuchen::Text(int index) const { return LanguageString(LanguagePosition(language_), index); }

// Stores the code first because each Text call below depends on it. The button and status line are
// rebuilt from the current state at the end, so a change of language keeps their counts.
void TFormSuchen::LocalizeSearchDialog(const QString& code) {
  language_ = code;
  setWindowTitle(Text(kTextSearchCaption));
  // The captions are given in the order of the model's columns: name, address, MAC, listed.
  found_.SetCaptions({Text(kTextSearchColumnName), Text(kTextSearchColumnAddress), Text(kTextColumnMac),
                      Text(kTextSearchColumnList)});
  found_.SetListTexts(Text(kTextSearchInList), Text(kTextSearchNew));
  listView_->setAccessibleName(Text(kTextSearchCaption));
  cancelButton_->setText(Text(kTextSearchCancel));
  UpdateAddButton();
  ShowStatus();
}

// Returning true swallows the key, so the tree view does not act on it; everything else goes on to
// the base class.
bool TFormSuchen::eventFilter(QObject* watched, QEvent* event) {
  if (watched != listView_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::SelectAll)) {
    found_.CheckAllNew();
    return true;
  }
  // Qt ticks with Space only where the check box is, in the name column;
  // here the row is what is current, whichever cell the focus shows.
  if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // Space is swallowed even with no current row. Passing it on would let the view toggle the
    // check box in the name column a second time and undo the change made here.
    const QModelIndex current = listView_->currentIndex();
    if (current.isValid()) found_.SetChecked(current.row(), !found_.IsChecked(current.row()));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormSuchen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show is the window system restoring the dialog, not the
  // program showing it again.
  if (!event->spontaneous()) RunGuarded(this, [this] { FormShow(); });
}

// The stored results must be reset before LocalizeSearchDialog, which redraws the status line from
// them; otherwise a second showing would open with the counts or error of the first. The search
// starts last, so its signals meet a clean state.
void TFormSuchen::FormShow() {
  found_.Clear();
  phase_ = Phase::Searching;
  searched_.clear();
  tooLarge_.clear();
  unanswered_ = 0;
  tableFull_ = notAsked_ = 0;
  notAskedReason_.clear();
  error_.clear();
  LocalizeSearchDialog(currentLanguage_ ? currentLanguage_() : QString());
  search_.Start();
  UpdateAddButton();
  listView_->setFocus(Qt::OtherFocusReason);
}

void TFormSuchen::done(int result) {
  // Cancelled before the base class hides the dialog and reports its result.
  search_.Cancel();
  QDialog::done(result);
}

// Until this arrives, searched_ is empty and the status line has no "running" text; now it can
// name the networks.
void TFormSuchen::SearchPlanned(const QStringList& searched, const QStringList& tooLarge) {
  searched_ = searched;
  tooLarge_ = tooLarge;
  ShowStatus();
}

void TFormSuchen::ComputersFound(const QList<FoundComputer>& computers) {
  // Present or new as the list stands now; the dialog is modal, so it stays so.
  found_.SetComputers(computers, list_);
  // Makes the first row current, so Space works without moving in the list first.
  if (found_.rowCount() > 0) listView_->setCurrentIndex(found_.index(0, FoundComputers::kColumnName));
}

// No redraw is needed here: the unanswered count appears in the status line once SearchFinished
// sets Phase::Found.
void TFormSuchen::NamesFound(const QStringList& names, int unanswered) {
  found_.SetNames(names);
  unanswered_ = unanswered;
}

// Stored for the final status line, like the count in NamesFound.
void TFormSuchen::AddressesMissed(int tableFull, int notAsked, const QString& reason) {
  tableFull_ = tableFull;
  notAsked_ = notAsked;
  notAskedReason_ = reason;
}

void TFormSuchen::SearchFinished(const QString& error) {
  error_ = error;
  // Set before the two calls below, since both read phase_. An empty error text means success.
  phase_ = error.isEmpty() ? Phase::Found : Phase::Failed;
  ShowStatus();
  UpdateAddButton();
}

// Builds one line per fact and joins them with line feeds. With 12 rows of which 5 are new, the
// result line gets 12 and then 5; further lines follow only for counts above zero.
void TFormSuchen::ShowStatus() {
  QStringList lines;
  switch (phase_) {
    case Phase::Searching:
      if (!searched_.isEmpty()) lines.append(Text(kTextSearchRunning).arg(searched_.join(QStringLiteral(", "))));
      break;
    case Phase::Failed:
      lines.append(Text(kTextSearchFailed).arg(error_));
      break;
    case Phase::Found:
      if (searched_.isEmpty())
        lines.append(Text(kTextSearchNoNetwork));
      else if (found_.rowCount() == 0)
        lines.append(Text(kTextSearchNothingFound));
      else
        lines.append(Text(kTextSearchResult).arg(found_.rowCount()).arg(found_.NewCount()));
      // Computers that may be there and were not looked for.
      if (tableFull_ > 0) lines.append(Text(kTextSearchTableFull).arg(tableFull_));
      // This form of arg fills both markers in one pass and takes strings only, hence
      // QString::number.
      if (notAsked_ > 0) lines.append(Text(kTextSearchNotAsked).arg(QString::number(notAsked_), notAskedReason_));
      if (unanswered_ > 0)
        lines.append(Text(kTextSearchNamesMissing)
                         .arg(unanswered_)
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(kReverseNameTimeLimit).count()));
      break;
  }
  // Outside the switch, so networks too large to search are named while searching, after success
  // and after a failure.
  if (!tooLarge_.isEmpty())
    lines.append(Text(kTextSearchTooLarge).arg(tooLarge_.join(QStringLiteral(", "))).arg(kLargestSearchedPrefix));
  statusLabel_->setText(lines.join(QLatin1Char('\n')));
}

void TFormSuchen::UpdateAddButton() {
  // How many it will add: each MAC address once, none the list has.
  const auto adding = found_.CheckedCount() > 0 ? found_.CheckedEntries(list_).size() : 0;
  const QString add = Text(kTextSearchAdd);
  // The number is that of the entries to be added, which may be smaller than that of the ticks.
  // Three entries append " (3)" to the caption; none leaves it bare.
  addButton_->setText(adding > 0 ? QStringLiteral("%1 (%2)").arg(add).arg(adding) : add);
  // Only once the names are in, so every entry gets the host it will keep.
  addButton_->setEnabled(phase_ == Phase::Found && adding > 0);
}

void TFormSuchen::ButtonAddClick() {
  // ButtonAddClick is public and can be called without the button, so the conditions behind the
  // disabled button are checked again.
  if (phase_ != Phase::Found || found_.CheckedCount() == 0) return;
  found_.AddCheckedTo(list_);
  accept();
}
