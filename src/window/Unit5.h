// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The schedule dialog: the wakes on a schedule of the selected computers,
// as kelvano-cli schedule keeps them (systemd user timers, through the
// list layer's wake_schedules.h), a new one added, one removed.
//
// A new schedule is a time and the days of the week ticked, which fill the
// calendar expression field; any systemd calendar expression can be typed
// there instead. What systemd's tools have to do (check the expression,
// load and start or stop the timer, read the next times) runs on a worker,
// so the window never waits for them; meanwhile the status line says so
// and the buttons that would start more wait. A refusal or failure comes
// in the error box, with systemd's reason; where no user manager runs,
// a box says the command that starts the schedule.
//
// Names, as a part's objectName or as a public entry point:
//
//   FormZeitplan          this dialog (objectName)
//   LabelFor              the computers it is about
//   ListViewSchedules     their schedules: when, next time, computers
//   ButtonRemove          removes the chosen schedule, after asking
//   GroupBoxAdd           a new schedule:
//     CheckBoxDay0..6     Monday ... Sunday
//     TimeEditAt          the time
//     EditCalendar        the calendar expression (filled from the two above)
//     ButtonAdd           adds it
//   LabelStatus           what the dialog is doing or has done
//   ButtonClose
//   ButtonAddClick, ButtonRemoveClick, LocalizeScheduleDialog   public entry points

#include "list/schedule/wake_schedules.h"
#include "list/worker/background_job.h"

#include <QDialog>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeView;

// The kelvano-cli a schedule's service runs: the one built beside this
// program in its build folder, otherwise the one in this program's own
// folder (/usr/bin/kelvano-cli beside /usr/bin/kelvano).
QString KelvanoCliPath();

class TFormZeitplan : public QDialog {
  Q_OBJECT

public:
  // Returns the main window's current language code ("DE", "EN", "PL").
  using LanguageSource = std::function<QString()>;
  // Runs before a schedule is added: the entries must be in the list file
  // the schedule reads, with MAC addresses the wake can use. Throws when
  // they are not (the error box says why, and nothing is added).
  using BeforeAdding = std::function<void()>;

  TFormZeitplan(LanguageSource currentLanguage, BeforeAdding beforeAdding, QWidget* parent = nullptr);

  // The computers the next showing is about (their host names) and the
  // list file's absolute path.
  void SetComputers(const QStringList& hosts, const QString& listPath);
  // The kelvano-cli the services run (tests); KelvanoCliPath() otherwise.
  void SetProgram(const QString& path) { program_ = path; }

  void LocalizeScheduleDialog(const QString& code);
  void ButtonAddClick();
  void ButtonRemoveClick();

  // The schedules shown; each row's ID is the UserRole of its first cell.
  const QStandardItemModel& Schedules() const { return schedules_; }
  // While systemd's tools are at work.
  bool Busy() const { return job_.Running(); }

  static constexpr int kColumnWhen = 0;
  static constexpr int kColumnNext = 1;
  static constexpr int kColumnComputers = 2;
  static constexpr int kColumnCount = 3;

signals:
  // After each piece of work has ended and the dialog shows its outcome.
  void workFinished();

protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing drops a reading still running.
  void done(int result) override;

private:
  void FormShow();
  // Reads the schedules again; `sayReading`: the status line says so
  // meanwhile (rather than what was just done).
  void Reload(bool sayReading);
  void Listed(const ScheduleListing& listing);
  void Added(const ScheduleOutcome& outcome);
  void Removed(const ScheduleOutcome& outcome);
  // Shows a failed outcome in the error box.
  void ShowFailure(const ScheduleOutcome& outcome);
  void FillExpression();
  void UpdateButtons();
  void SetStatus(const QString& text);
  QString Text(int index) const;

  LanguageSource currentLanguage_;
  BeforeAdding beforeAdding_;
  QString language_;
  QStringList hosts_;
  QString listPath_;
  QString program_;
  QString justAdded_;  // the ID the next reading makes current
  QStandardItemModel schedules_;
  BackgroundJob job_;

  QLabel* forLabel_;
  QTreeView* listView_;
  QPushButton* removeButton_;
  QGroupBox* addGroup_;
  std::array<QCheckBox*, 7> dayBoxes_{};
  QLabel* timeLabel_;
  QTimeEdit* timeEdit_;
  QLabel* expressionLabel_;
  QLineEdit* expressionEdit_;
  QPushButton* addButton_;
  QLabel* statusLabel_;
  QPushButton* closeButton_;
};
