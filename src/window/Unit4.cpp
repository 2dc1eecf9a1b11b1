// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Unit4.h"

#include "list/texts/language_table.h"
#include "net/names/reverse_names.h"
#include "net/rtnetlink/local_subnets.h"
#include "window/ErrorGuard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr QSize kDialogSize(560, 340);
constexpr int kColumnWidths[FoundComputers::kColumnCount] = {160, 110, 130, 120};

}  // namespace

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

  listView_ = new QTreeView(this);
  listView_->setObjectName(QStringLiteral("ListViewFound"));
  listView_->setModel(&found_);
  listView_->setRootIsDecorated(false);
  listView_->setUniformRowHeights(true);
  listView_->setAllColumnsShowFocus(true);
  listView_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView_->header()->setSectionsMovable(false);
  for (int column = 0; column < FoundComputers::kColumnCount; ++column)
    listView_->header()->resizeSection(column, kColumnWidths[column]);
  statusLabel_->setBuddy(listView_);

  addButton_ = new QPushButton(this);
  addButton_->setObjectName(QStringLiteral("ButtonAdd"));
  addButton_->setEnabled(false);
  // Enter adds what is ticked, as the default button of a dialog that picks.
  addButton_->setDefault(true);
  cancelButton_ = new QPushButton(this);
  cancelButton_->setObjectName(QStringLiteral("ButtonCancel"));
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
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&found_, &FoundComputers::checkedChanged, this, &TFormSuchen::UpdateAddButton);
  connect(&search_, &ComputerSearch::planned, this, &TFormSuchen::SearchPlanned);
  connect(&search_, &ComputerSearch::found, this, &TFormSuchen::ComputersFound);
  connect(&search_, &ComputerSearch::named, this, &TFormSuchen::NamesFound);
  connect(&search_, &ComputerSearch::finished, this, &TFormSuchen::SearchFinished);
}

QString TFormSuchen::Text(int index) const { return LanguageString(LanguagePosition(language_), index); }

void TFormSuchen::LocalizeSearchDialog(const QString& code) {
  language_ = code;
  setWindowTitle(Text(kTextSearchCaption));
  found_.SetCaptions({Text(kTextSearchColumnName), Text(kTextSearchColumnAddress), Text(kTextColumnMac),
                      Text(kTextSearchColumnList)});
  found_.SetListTexts(Text(kTextSearchInList), Text(kTextSearchNew));
  listView_->setAccessibleName(Text(kTextSearchCaption));
  addButton_->setText(Text(kTextSearchAdd));
  cancelButton_->setText(Text(kTextSearchCancel));
  ShowStatus();
}

void TFormSuchen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show is the window system restoring the dialog, not the
  // program showing it again.
  if (!event->spontaneous()) RunGuarded(this, [this] { FormShow(); });
}

void TFormSuchen::FormShow() {
  found_.Clear();
  phase_ = Phase::Searching;
  searched_.clear();
  tooLarge_.clear();
  unanswered_ = 0;
  error_.clear();
  LocalizeSearchDialog(currentLanguage_ ? currentLanguage_() : QString());
  search_.Start();
  UpdateAddButton();
  listView_->setFocus(Qt::OtherFocusReason);
}

void TFormSuchen::done(int result) {
  search_.Cancel();
  QDialog::done(result);
}

void TFormSuchen::SearchPlanned(const QStringList& searched, const QStringList& tooLarge) {
  searched_ = searched;
  tooLarge_ = tooLarge;
  ShowStatus();
}

void TFormSuchen::ComputersFound(const QList<FoundComputer>& computers) {
  // Present or new as the list stands now; the dialog is modal, so it stays so.
  found_.SetComputers(computers, list_);
  if (found_.rowCount() > 0) listView_->setCurrentIndex(found_.index(0, FoundComputers::kColumnName));
}

void TFormSuchen::NamesFound(const QStringList& names, int unanswered) {
  found_.SetNames(names);
  unanswered_ = unanswered;
}

void TFormSuchen::SearchFinished(const QString& error) {
  error_ = error;
  phase_ = error.isEmpty() ? Phase::Found : Phase::Failed;
  ShowStatus();
  UpdateAddButton();
}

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
      if (unanswered_ > 0)
        lines.append(Text(kTextSearchNamesMissing)
                         .arg(unanswered_)
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(kReverseNameTimeLimit).count()));
      break;
  }
  if (!tooLarge_.isEmpty())
    lines.append(Text(kTextSearchTooLarge).arg(tooLarge_.join(QStringLiteral(", "))).arg(kLargestSearchedPrefix));
  statusLabel_->setText(lines.join(QLatin1Char('\n')));
}

void TFormSuchen::UpdateAddButton() {
  // Only once the names are in, so every entry gets the host it will keep.
  addButton_->setEnabled(phase_ == Phase::Found && found_.CheckedCount() > 0);
}

void TFormSuchen::ButtonAddClick() {
  if (phase_ != Phase::Found || found_.CheckedCount() == 0) return;
  found_.AddCheckedTo(list_);
  accept();
}
