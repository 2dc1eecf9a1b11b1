// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Unit5.h"

#include "list/texts/language_table.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"
#include "window/RowListView.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// Lists the wake schedules that concern the chosen computers and lets the user add or remove one.
// Reading, adding and removing all run through job_, one at a time, and report back to Listed,
// Added or Removed. A finished change triggers another reading, so the table shows what is really
// there and not what was asked for. SetComputers has to come before the showing, because the
// caption, the filter and new requests use its hosts and list path. The day boxes and the time
// only help to write the calendar expression; the text in the field is what gets scheduled.
constexpr QSize kDialogSize(600, 420);
constexpr int kColumnWidths[TFormZeitplan::kColumnCount] = {200, 200, 160};
// Monday to Friday at seven: what most people schedule first.
constexpr unsigned kFirstDays = 0b0011111;
constexpr int kFirstHour = 7;

// A schedule's NAME is an entry's host as kelvano-cli wake matches it: the
// same, but for the case of ASCII letters.
bool SameAsciiCase(const std::string& name, const QString& host) {
  // Compared as UTF-8 bytes: "PC-1" matches "pc-1", while letters outside ASCII must be identical,
  // case included.
  const std::string other = host.toStdString();
  if (name.size() != other.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    // Written out because tolower depends on the locale. 'P' becomes 80 - 65 + 97 = 112, which is
    // 'p'.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(name[k]) != lower(other[k])) return false;
  }
  return true;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// What went wrong, in the words of the system and of systemd's tools.
QString Describe(const ScheduleOutcome& outcome) {
  using Kind = ScheduleOutcome::Kind;
  // Left empty without an error number, as strerror(0) would give a text that speaks of success.
  const QString reason = outcome.systemError ? QString::fromLocal8Bit(std::strerror(outcome.systemError)) : QString();
  switch (outcome.kind) {
    case Kind::NoCalendarTool: return "systemd-analyze: " + reason;
    // This outcome is described with a fixed "no such file" text and does not use systemError.
    case Kind::NoUnitFolder: return "$HOME: " + QString::fromLocal8Bit(std::strerror(ENOENT));
    case Kind::FileFailed: return FromUtf8(outcome.path) + ": " + reason;
    case Kind::ManagerFailed: return FromUtf8(outcome.command) + ": " + FromUtf8(outcome.detail);
    case Kind::NoSuchSchedule:
      return FromUtf8(kScheduleUnitPrefix + outcome.schedule.id) + ": " + QString::fromLocal8Bit(std::strerror(ENOENT));
    default: return FromUtf8(outcome.detail);
  }
}

}  // namespace

// Finds kelvano-cli next to the running program: an executable /usr/bin/x gives
// /usr/bin/kelvano-cli. A program started from inside the build tree uses the path set at build
// time instead.
QString KelvanoCliPath() {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the text is built with the length n. On failure n is -1
  // and exe stays empty.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const QString exe = n > 0 ? QString::fromLocal8Bit(self, static_cast<int>(n)) : QString();
#if defined(KELVANO_BUILD_TREE) && defined(KELVANO_BUILT_CLI)
  // /proc/self/exe gives a path with its links resolved, so the build tree is made canonical
  // before comparing. The added "/" keeps /src/build from matching /src/build2.
  if (exe.startsWith(QFileInfo(QStringLiteral(KELVANO_BUILD_TREE)).canonicalFilePath() + "/"))
    return QStringLiteral(KELVANO_BUILT_CLI);
#endif
  return QFileInfo(exe).absolutePath() + QStringLiteral("/kelvano-cli");
}

// The order of creation matters here: a signal is connected once the starting value is set, and
// the first FillExpression waits until all the widgets it reaches exist.
TFormZeitplan::TFormZeitplan(LanguageSource currentLanguage, BeforeAdding beforeAdding, QWidget* parent)
    : QDialog(parent), currentLanguage_(std::move(currentLanguage)), beforeAdding_(std::move(beforeAdding)),
      program_(KelvanoCliPath()) {
  setObjectName(QStringLiteral("FormZeitplan"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(kDialogSize);

  forLabel_ = new QLabel(this);
  forLabel_->setObjectName(QStringLiteral("LabelFor"));
  forLabel_->setTextFormat(Qt::PlainText);
  forLabel_->setWordWrap(true);

  // An empty model has no columns, so the count is set before the view is given its column widths.
  schedules_.setColumnCount(kColumnCount);
  listView_ = new QTreeView(this);
  listView_->setModel(&schedules_);
  ShapeRowList(*listView_, QStringLiteral("ListViewSchedules"), kColumnWidths);
  forLabel_->setBuddy(listView_);

  removeButton_ = new QPushButton(this);
  removeButton_->setObjectName(QStringLiteral("ButtonRemove"));
  // Keeps Enter from removing a schedule while this button has the focus; addButton_ stays the
  // default.
  removeButton_->setAutoDefault(false);

  addGroup_ = new QGroupBox(this);
  addGroup_->setObjectName(QStringLiteral("GroupBoxAdd"));
  auto* days = new QHBoxLayout;
  for (int day = 0; day < 7; ++day) {
    auto* box = new QCheckBox(addGroup_);
    box->setObjectName(QStringLiteral("CheckBoxDay%1").arg(day));
    // Bit 0 is the first box, Monday. With 0b0011111 boxes 0 to 4 start ticked and 5 and 6 do not.
    box->setChecked(kFirstDays & (1u << day));
    days->addWidget(box);
    dayBoxes_[day] = box;
    // Connected after setChecked: a toggle during the setup would run FillExpression before the
    // time and expression fields exist.
    connect(box, &QCheckBox::toggled, this, &TFormZeitplan::FillExpression);
  }
  days->addStretch();
  timeLabel_ = new QLabel(addGroup_);
  timeEdit_ = new QTimeEdit(QTime(kFirstHour, 0), addGroup_);
  timeEdit_->setObjectName(QStringLiteral("TimeEditAt"));
  timeEdit_->setDisplayFormat(QStringLiteral("HH:mm"));
  timeLabel_->setBuddy(timeEdit_);
  connect(timeEdit_, &QTimeEdit::timeChanged, this, &TFormZeitplan::FillExpression);
  days->addWidget(timeLabel_);
  days->addWidget(timeEdit_);

  expressionLabel_ = new QLabel(addGroup_);
  expressionEdit_ = new QLineEdit(addGroup_);
  expressionEdit_->setObjectName(QStringLiteral("EditCalendar"));
  expressionLabel_->setBuddy(expressionEdit_);
  // textChanged also fires when FillExpression sets the text, so the buttons follow both typing
  // and ticking.
  connect(expressionEdit_, &QLineEdit::textChanged, this, &TFormZeitplan::UpdateButtons);
  addButton_ = new QPushButton(addGroup_);
  addButton_->setObjectName(QStringLiteral("ButtonAdd"));
  // Enter in the expression field adds, as the dialog's default button.
  addButton_->setDefault(true);
  auto* expression = new QHBoxLayout;
  expression->addWidget(expressionLabel_);
  expression->addWidget(expressionEdit_, 1);
  expression->addWidget(addButton_);
  auto* group = new QVBoxLayout(addGroup_);
  group->addLayout(days);
  group->addLayout(expression);

  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("LabelStatus"));
  statusLabel_->setTextFormat(Qt::PlainText);
  statusLabel_->setWordWrap(true);
  closeButton_ = new QPushButton(this);
  closeButton_->setObjectName(QStringLiteral("ButtonClose"));
  // Without this, Enter on the focused button would close the dialog as its default.
  closeButton_->setAutoDefault(false);

  auto* removeRow = new QHBoxLayout;
  removeRow->addStretch();
  removeRow->addWidget(removeButton_);
  auto* closeRow = new QHBoxLayout;
  closeRow->addWidget(statusLabel_, 1);
  closeRow->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(forLabel_);
  layout->addWidget(listView_, 1);
  layout->addLayout(removeRow);
  layout->addWidget(addGroup_);
  layout->addLayout(closeRow);

  setTabOrder(listView_, removeButton_);
  setTabOrder(removeButton_, dayBoxes_[0]);
  for (int day = 1; day < 7; ++day) setTabOrder(dayBoxes_[day - 1], dayBoxes_[day]);
  setTabOrder(dayBoxes_[6], timeEdit_);
  setTabOrder(timeEdit_, expressionEdit_);
  setTabOrder(expressionEdit_, addButton_);
  setTabOrder(addButton_, closeButton_);

  connect(addButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonAddClick(); }); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonRemoveClick(); }); });
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
  // setModel gives the view a new selection model, so this connection has to come after it and
  // would be lost if the model were set again.
  connect(listView_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFormZeitplan::UpdateButtons);
  // Puts the starting days and 07:00 into the expression field. This also runs UpdateButtons,
  // which leaves adding disabled while hosts_ is empty.
  FillExpression();
}

QString TFormZeitplan::Text(int index) const { return LanguageString(LanguagePosition(language_), index); }

// Only stores the values; the label and the rows pick them up at the next FormShow.
void TFormZeitplan::SetComputers(const QStringList& hosts, const QString& listPath) {
  hosts_ = hosts;
  listPath_ = listPath;
}

void TFormZeitplan::LocalizeScheduleDialog(const QString& code) {
  // Stored first, since each Text call below looks up its language here.
  language_ = code;
  setWindowTitle(Text(kTextScheduleCaption));
  forLabel_->setText(Text(kTextScheduleFor).arg(hosts_.join(QStringLiteral(", "))));
  schedules_.setHorizontalHeaderLabels(
      {Text(kTextScheduleColumnWhen), Text(kTextScheduleColumnNext), Text(kTextScheduleColumnComputers)});
  listView_->setAccessibleName(Text(kTextScheduleCaption));
  removeButton_->setText(Text(kTextScheduleRemove));
  addGroup_->setTitle(Text(kTextScheduleAddGroup));
  // One table text holds all seven names, separated by commas and in the order of the boxes.
  // value(day) gives an empty string if a name is absent, where indexing would go out of range.
  const QStringList shortNames = Text(kTextScheduleDayShort).split(QLatin1Char(','));
  const QStringList fullNames = Text(kTextScheduleDayNames).split(QLatin1Char(','));
  for (int day = 0; day < 7; ++day) {
    dayBoxes_[day]->setText(shortNames.value(day));
    dayBoxes_[day]->setAccessibleName(fullNames.value(day));
  }
  timeLabel_->setText(Text(kTextScheduleTime));
  expressionLabel_->setText(Text(kTextScheduleExpression));
  addButton_->setText(Text(kTextScheduleAdd));
  closeButton_->setText(Text(kTextScheduleClose));
}

void TFormZeitplan::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, such as a restore after minimizing, must not reload the table and move the
  // focus.
  if (!event->spontaneous()) RunGuarded(this, [this] { FormShow(); });
}

void TFormZeitplan::FormShow() {
  LocalizeScheduleDialog(currentLanguage_ ? currentLanguage_() : QString());
  // Rows of the last showing may belong to other computers. Removing them also leaves no current
  // row, so Listed starts on the first one.
  schedules_.removeRows(0, schedules_.rowCount());
  Reload(true);
  listView_->setFocus(Qt::OtherFocusReason);
}

void TFormZeitplan::done(int result) {
  // Adding or removing goes on to its end on the worker; only its report
  // is dropped, as is a reading of the schedules.
  job_.Cancel();
  QDialog::done(result);
}

// Replaces the whole field, including an expression typed by hand; typing does not change the
// boxes in return. Monday and Wednesday at 07:30 give days = 1 | 4 = 5, hour 7 and minute 30.
void TFormZeitplan::FillExpression() {
  unsigned days = 0;
  for (int day = 0; day < 7; ++day)
    if (dayBoxes_[day]->isChecked()) days |= 1u << day;
  const QTime at = timeEdit_->time();
  expressionEdit_->setText(QString::fromStdString(WeekdayCalendar(days, at.hour(), at.minute())));
}

// Both buttons are off while a job runs, so a second one cannot be started from here. Job results,
// typing and a change of the current row all lead back to this method.
void TFormZeitplan::UpdateButtons() {
  const bool idle = !job_.Running();
  addButton_->setEnabled(idle && !expressionEdit_->text().trimmed().isEmpty() && !hosts_.isEmpty());
  removeButton_->setEnabled(idle && listView_->currentIndex().isValid());
}

void TFormZeitplan::SetStatus(const QString& text) { statusLabel_->setText(text); }

// sayReading is false after adding or removing, so that the message about the change stays
// visible. The stop token is passed on, which lets a close end the reading early. UpdateButtons
// follows Start so that it sees the job running.
void TFormZeitplan::Reload(bool sayReading) {
  if (sayReading) SetStatus(Text(kTextScheduleReading));
  job_.Start<ScheduleListing>([](std::stop_token stop) { return ListSchedules(stop); },
                              [this](ScheduleListing listing) { Listed(listing); });
  UpdateButtons();
}

void TFormZeitplan::Listed(const ScheduleListing& listing) {
  // The id of the current row is noted before the rows are removed, since row numbers may mean
  // other schedules afterwards.
  const QString current =
      listView_->currentIndex().isValid() ? schedules_.index(listView_->currentIndex().row(), 0).data(Qt::UserRole).toString()
                                          : QString();
  schedules_.removeRows(0, schedules_.rowCount());
  for (const WakeSchedule& schedule : listing.schedules) {
    // This list's schedules that wake one of these computers.
    if (FromUtf8(schedule.list) != listPath_) continue;
    // One matching host is enough to show a schedule; its row then lists all its names, including
    // computers not chosen here.
    bool ours = false;
    for (const auto& name : schedule.names)
      for (const QString& host : hosts_) ours = ours || SameAsciiCase(name, host);
    if (!ours) continue;
    QStringList names;
    for (const auto& name : schedule.names) names.append(FromUtf8(name));
    QList<QStandardItem*> row{new QStandardItem(FromUtf8(schedule.when)), new QStandardItem(FromUtf8(schedule.next)),
                              new QStandardItem(names.join(QStringLiteral(", ")))};
    // The id is kept in the first column's user data, where the selection below and
    // ButtonRemoveClick find it.
    row.front()->setData(FromUtf8(schedule.id), Qt::UserRole);
    schedules_.appendRow(row);
  }
  // The schedule just added, else the one chosen before, else the first.
  const QString wanted = justAdded_.isEmpty() ? current : justAdded_;
  // With no rows this stays -1 and nothing is selected. With ids a, b, c and c wanted the loop
  // ends at 2; if the wanted id is gone, row 0 remains chosen.
  int chosen = schedules_.rowCount() > 0 ? 0 : -1;
  for (int r = 0; r < schedules_.rowCount(); ++r)
    if (schedules_.index(r, 0).data(Qt::UserRole).toString() == wanted) chosen = r;
  if (chosen >= 0) listView_->setCurrentIndex(schedules_.index(chosen, 0));
  // Where a keyboard user hears the new schedule, and Tab reaches Entfernen.
  if (!justAdded_.isEmpty() && chosen >= 0) listView_->setFocus(Qt::OtherFocusReason);
  // Cleared after use, so the next reading keeps the user's own choice and leaves the focus alone.
  justAdded_.clear();
  // A reading error replaces whatever the status line says. Otherwise only the "reading" text is
  // replaced or cleared, so a message left by Added or Removed survives the reload.
  if (listing.systemError != 0)
    SetStatus(Text(kTextScheduleFailed)
                  .arg(FromUtf8(listing.path) + ": " + QString::fromLocal8Bit(std::strerror(listing.systemError))));
  else if (schedules_.rowCount() == 0 && statusLabel_->text() == Text(kTextScheduleReading))
    SetStatus(Text(kTextScheduleNone));
  else if (statusLabel_->text() == Text(kTextScheduleReading))
    SetStatus({});
  UpdateButtons();
  // Emitted last, when rows, status and buttons are up to date. A successful add and any removal
  // reach this point through Reload; a failed add emits the signal itself.
  emit workFinished();
}

void TFormZeitplan::ButtonAddClick() {
  const QString when = expressionEdit_->text().trimmed();
  // Repeats the checks of UpdateButtons for calls that do not come from the button, and because a
  // field of mere spaces counts as empty.
  if (job_.Running() || when.isEmpty() || hosts_.isEmpty()) return;
  // Runs before the request is built, so hosts_ and listPath_ are read as they stand after the
  // callback.
  if (beforeAdding_) beforeAdding_();
  // The request holds its own copies and is captured by value, so the worker does not touch
  // widgets or members that may change meanwhile.
  ScheduleRequest request;
  request.when = when.toStdString();
  for (const QString& host : hosts_) request.names.push_back(host.toStdString());
  request.list = listPath_.toStdString();
  request.program = program_.toStdString();
  SetStatus(Text(kTextScheduleWorking));
  // Not stopped by a close: a schedule is written and started whole.
  job_.Start<ScheduleOutcome>([request](std::stop_token) { return AddSchedule(request); },
                              [this](ScheduleOutcome outcome) { Added(outcome); });
  UpdateButtons();
}

void TFormZeitplan::Added(const ScheduleOutcome& outcome) {
  if (outcome.kind != ScheduleOutcome::Kind::Done) {
    // The "working" text goes and the buttons return before the message is shown. The table is not
    // reloaded, and the typed expression stays for another try.
    SetStatus({});
    UpdateButtons();
    ShowFailure(outcome);
    emit workFinished();
    return;
  }
  const WakeSchedule& schedule = outcome.schedule;
  // Must be set before Reload, as Listed uses it to select and focus the new row.
  justAdded_ = FromUtf8(schedule.id);
  // All three values are filled in at once, so a percent sign in one of them cannot be taken for
  // the marker of the next.
  SetStatus(Text(kTextScheduleAdded).arg(FromUtf8(schedule.id), FromUtf8(schedule.when), FromUtf8(schedule.next)));
  // Without a running manager the outcome still counts as done, so this is a notice with the
  // command to enable the schedule, and the reload goes ahead.
  if (!outcome.managerRuns) ShowPlainMessage(this, Text(kTextScheduleNoManager).arg(FromUtf8(EnableCommand(schedule.id))));
  Reload(false);
}

void TFormZeitplan::ButtonRemoveClick() {
  const QModelIndex current = listView_->currentIndex();
  if (job_.Running() || !current.isValid()) return;
  // Id and time are copied from the row before the question is asked, so the job removes the
  // schedule that the question named.
  const QString id = schedules_.index(current.row(), 0).data(Qt::UserRole).toString();
  const QString when = schedules_.index(current.row(), kColumnWhen).data().toString();
  if (!AskOkCancel(this, Text(kTextScheduleRemoveConfirm).arg(id, when), Text(kTextScheduleRemove))) return;
  SetStatus(Text(kTextScheduleWorking));
  // The stop token goes unused, as in adding: closing the dialog does not interrupt a removal
  // halfway.
  job_.Start<ScheduleOutcome>([id = id.toStdString()](std::stop_token) { return RemoveSchedule(id); },
                              [this](ScheduleOutcome outcome) { Removed(outcome); });
  UpdateButtons();
}

void TFormZeitplan::Removed(const ScheduleOutcome& outcome) {
  if (outcome.kind == ScheduleOutcome::Kind::Done) {
    SetStatus(Text(kTextScheduleRemoved).arg(FromUtf8(outcome.schedule.id)));
  } else {
    SetStatus({});
    ShowFailure(outcome);
  }
  // Reloads after a failure too, since the table should show what is there now. Passing false
  // keeps the status set above.
  Reload(false);
}

// A stopped job is passed over in silence. A rejected calendar expression gets its own text with
// the detail; the other kinds go through Describe.
void TFormZeitplan::ShowFailure(const ScheduleOutcome& outcome) {
  if (outcome.kind == ScheduleOutcome::Kind::Stopped) return;
  if (outcome.kind == ScheduleOutcome::Kind::BadCalendar)
    ShowErrorMessage(this, Text(kTextScheduleBadCalendar).arg(FromUtf8(outcome.detail)));
  else
    ShowErrorMessage(this, Text(kTextScheduleFailed).arg(Describe(outcome)));
}
