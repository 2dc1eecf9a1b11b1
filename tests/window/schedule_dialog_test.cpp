// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule dialog over the shared schedule code and systemd's real
// tools, with a unit folder and a runtime folder of the test's own (no
// user manager runs there): the schedules of the chosen computers, one
// added by keyboard, one removed, a refusal in the error box, its
// languages, and what a screen reader finds in it.
#include "list/schedule/wake_schedules.h"
#include "net/base/child_process.h"
#include "net/base/errors.h"
#include "support/systemd_refusal.h"
#include "window/MessageBoxes.h"
#include "window/Unit5.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives a real TFormZeitplan through its widgets and checks the rows, status line, message boxes
// and unit files that result. The fixture points the environment into a temporary folder before
// the dialog is built, Existing() puts schedules there without the dialog, and ShowAndRead() shows
// the dialog and waits for its first reading. Work begun by a button or Enter finishes while the
// event loop turns, so a test waits for Busy() to turn false before it looks at the results.
// WaitUntil gives up after 3000 turns of 10 ms, about 30 seconds, and returns what the condition
// says at the end.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 3000 && !done(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Sets environment variables while alive, and puts back what was there.
class EnvironmentScope {
public:
  explicit EnvironmentScope(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name.c_str());
      // An unset variable is kept as nullopt, apart from one set to an empty text, so that the
      // destructor can unset the first and restore the second.
      saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// mkdtemp writes the six final characters into the array itself, which is why the name is no
// pointer to a literal. On failure the path is empty.
fs::path MakeRoot() {
  char name[] = "/tmp/kelvano-schedule-window-XXXXXX";
  return mkdtemp(name) ? fs::path(name) : fs::path();
}

class ScheduleDialogTest : public testing::Test {
protected:
  // Members are built in the order of their declaration: the folder, then the environment that
  // names it, then the dialog that runs under it. TZ is fixed because the tests compare times such
  // as 07:00:00 UTC as text, and the bus address names a socket the fixture never creates.
  ScheduleDialogTest()
      : root_(MakeRoot()),
        environment_({{"XDG_CONFIG_HOME", (root_ / "config").string()},
                      {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
                      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "no-bus").string()},
                      {"TZ", "UTC"}}),
        form_([this] { return language_; }, [this] { BeforeAdding(); }) {
    fs::create_directories(root_ / "runtime");
    // A runtime folder is meant for its user alone, so the mode becomes exactly 0700, whatever the
    // umask left.
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    form_.SetProgram(QStringLiteral(KELVANO_CLI_PROGRAM));
    form_.SetComputers({"pc-1"}, QString::fromStdString(List()));
  }
  ~ScheduleDialogTest() override {
    // Members are destroyed after this body, so form_ is still alive here: the dialog is closed
    // first, then its files are deleted.
    form_.reject();
    fs::remove_all(root_);
  }

  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is then not run; the destructor still
    // deletes the folder.
    if (!RunChildProgram({{"systemd-analyze", "--version"}, {}}).Succeeded())
      GTEST_SKIP() << "systemd-analyze is not installed";
  }

  void BeforeAdding() {
    // Counted before the throw, so a refused attempt counts too. The dialog turns the exception
    // into an error box with this text.
    ++beforeAdding_;
    if (refuseToAdd_) throw KelvanoError("MAC ungültig!");
  }

  // Ties a schedule to the dialog: both carry this path, and a schedule with another one is not
  // shown. The fixture itself makes no such file.
  std::string List() const { return (root_ / "lists" / "MAC.ini").string(); }
  fs::path UnitFolder() const { return root_ / "config" / "systemd" / "user"; }

  // A schedule written as kelvano-cli writes it; its ID.
  std::string Existing(const std::string& when, const std::vector<std::string>& names, const std::string& list) {
    // Goes past the dialog, so beforeAdding_ does not move. The check is an EXPECT because ASSERT
    // needs a function that returns void.
    const ScheduleOutcome outcome = AddSchedule({when, names, list, KELVANO_CLI_PROGRAM});
    EXPECT_EQ(outcome.kind, ScheduleOutcome::Kind::Done);
    return outcome.schedule.id;
  }

  template <typename Widget>
  Widget* Part(const char* name) {
    // findChild matches the widget's class as well as its object name, so a part that changed
    // either comes back as null and is reported by name.
    auto* widget = form_.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget) ADD_FAILURE() << "no " << name;
    return widget;
  }
  QString Status() { return Part<QLabel>("LabelStatus")->text(); }
  QString Cell(int row, int column) { return form_.Schedules().index(row, column).data().toString(); }
  // The ID is in no visible column; the model hands it out under UserRole in column 0.
  QString IdOf(int row) { return form_.Schedules().index(row, 0).data(Qt::UserRole).toString(); }

  void ShowAndRead() {
    form_.show();
    // Key presses and the focus checks rely on the dialog being the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    // Showing starts a reading of the schedules; rows and status are settled once it has ended.
    ASSERT_TRUE(WaitUntil([this] { return !form_.Busy(); }));
  }

  fs::path root_;
  EnvironmentScope environment_;
  MessageBoxRecorder boxes_;
  // The dialog's callbacks read these three at the time of the call, so a test may change them
  // while it runs. They stand before form_ in order to be initialised before it and destroyed
  // after it.
  QString language_ = QStringLiteral("DE");
  int beforeAdding_ = 0;
  bool refuseToAdd_ = false;
  TFormZeitplan form_;
};

// The screen-reader tree below `node`: role, name and state of each.
struct Node {
  QAccessible::Role role;
  QString name;
  QAccessible::State state;
};
// Walks depth first and appends a parent before its children, so the list runs from the outside
// in. The limit ends the walk below depth 12, counting the starting node as 0.
void Collect(QAccessibleInterface* node, QList<Node>& into, int depth = 0) {
  if (!node || depth > 12) return;
  into.append({node->role(), node->text(QAccessible::Name), node->state()});
  for (int i = 0; i < node->childCount(); ++i) Collect(node->child(i), into, depth + 1);
}
// The first node of that name (and role, when one is given).
const Node* Named(const QList<Node>& nodes, const QString& name, std::optional<QAccessible::Role> role = {}) {
  // The result points into `nodes` and holds as long as that list is neither changed nor
  // destroyed.
  for (const Node& node : nodes)
    if (node.name == name && (!role || node.role == *role)) return &node;
  return nullptr;
}

TEST_F(ScheduleDialogTest, ShowsTheComputersSchedulesAddsOneByKeyboardAndRemovesOne) {
  // One of three is to appear: this one matches although it is written PC-1, the second wakes nas
  // alone, and the third names pc-1 but belongs to another list.
  const std::string ours = Existing("Sat 09:00", {"PC-1", "nas"}, List());
  Existing("Sun 09:00", {"nas"}, List());
  Existing("Mon 09:00", {"pc-1"}, "/elsewhere/MAC.ini");
  ShowAndRead();
  EXPECT_EQ(form_.windowTitle(), "Zeitplan");
  EXPECT_EQ(Part<QLabel>("LabelFor")->text(), QString::fromUtf8("Zeitpläne für: pc-1"));
  // Only this list's schedules that wake pc-1 (in any case of its letters).
  ASSERT_EQ(form_.Schedules().rowCount(), 1);
  EXPECT_EQ(IdOf(0).toStdString(), ours);
  // The expression comes back in systemd's normal form: "Sat 09:00" gains a date part and seconds.
  EXPECT_EQ(Cell(0, TFormZeitplan::kColumnWhen), "Sat *-*-* 09:00:00");
  // The next Saturday depends on the day the test runs, so just the weekday is compared.
  EXPECT_TRUE(Cell(0, TFormZeitplan::kColumnNext).startsWith("Sat ")) << Cell(0, 1).toStdString();
  EXPECT_EQ(Cell(0, TFormZeitplan::kColumnComputers), "PC-1, nas");

  // Any calendar expression, typed; Enter adds it.
  auto* expression = Part<QLineEdit>("EditCalendar");
  expression->setFocus();
  // The field starts out filled (Mon..Fri 07:00); with all of it selected, the first key replaces
  // it.
  expression->selectAll();
  QTest::keyClicks(expression, "2031-05-06 07:00");
  QTest::keyClick(expression, Qt::Key_Return);
  EXPECT_TRUE(form_.Busy());
  EXPECT_FALSE(Part<QPushButton>("ButtonAdd")->isEnabled()) << "one piece of work at a time";
  ASSERT_TRUE(WaitUntil([this] { return !form_.Busy(); }));
  // Once for the Enter above; the three schedules made by Existing() did not pass through the
  // callback.
  EXPECT_EQ(beforeAdding_, 1);
  ASSERT_EQ(form_.Schedules().rowCount(), 2);
  // The order of the rows is left open: with two rows, the new one is row 1 if ours is in row 0,
  // and row 0 otherwise.
  const int added = IdOf(0).toStdString() == ours ? 1 : 0;
  const QString id = IdOf(added);
  // The new one is chosen in the list, which has the focus.
  auto* view = Part<QTreeView>("ListViewSchedules");
  EXPECT_EQ(view->currentIndex().row(), added);
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(Cell(added, TFormZeitplan::kColumnWhen), "2031-05-06 07:00:00");
  // A full date happens once, so the next time can be compared exactly; 6 May 2031 is a Tuesday.
  EXPECT_EQ(Cell(added, TFormZeitplan::kColumnNext), "Tue 2031-05-06 07:00:00 UTC");
  EXPECT_EQ(Status(), QString::fromUtf8("Zeitplan %1 hinzugefügt: 2031-05-06 07:00:00, nächster Termin Tue "
                                        "2031-05-06 07:00:00 UTC.")
                          .arg(id));
  // No user manager here: the box says how to start it.
  ASSERT_EQ(boxes_.Shown().size(), 1);
  // Plain and not Error, since the schedule itself was saved and the status line reports it as
  // added.
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(boxes_.Shown()[0].text,
            QString::fromUtf8("Der Zeitplan ist gespeichert, aber hier läuft kein systemd-Benutzerdienst. Er beginnt erst "
                              "nach: systemctl --user daemon-reload && systemctl --user enable --now kelvano-wake-") +
                id + ".timer");
  // kelvano-cli wakes pc-1 from this list.
  const ScheduleListing listing = ListSchedules();
  // Read back through the shared code instead of the dialog's model, and looked up by ID because
  // other schedules lie in the same folder.
  const auto written = std::find_if(listing.schedules.begin(), listing.schedules.end(),
                                    [&](const WakeSchedule& s) { return s.id == id.toStdString(); });
  ASSERT_NE(written, listing.schedules.end());
  EXPECT_EQ(written->names, std::vector<std::string>{"pc-1"});
  EXPECT_EQ(written->list, List());
  EXPECT_EQ(written->program, KELVANO_CLI_PROGRAM);

  // Remove it: asked first; Cancel keeps it, OK removes it.
  boxes_.ClearShown();
  // Queued before the click, because the question is asked and answered while the click is being
  // handled.
  boxes_.QueueAnswer(MessageBoxAnswer::Cancel);
  QTest::mouseClick(Part<QPushButton>("ButtonRemove"), Qt::LeftButton);
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::OkCancel);
  EXPECT_EQ(boxes_.Shown()[0].caption, "Entfernen");
  EXPECT_EQ(boxes_.Shown()[0].text, QString("Zeitplan %1 (2031-05-06 07:00:00) entfernen?").arg(id));
  // Cancel starts no work, so there is nothing to wait for and the timer file can be checked at
  // once.
  EXPECT_FALSE(form_.Busy());
  EXPECT_TRUE(fs::exists(UnitFolder() / ("kelvano-wake-" + id.toStdString() + ".timer")));

  // The kept schedule is still the current row. No answer is queued this time, and the recorder's
  // own answer lets the removal go ahead.
  QTest::mouseClick(Part<QPushButton>("ButtonRemove"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([this] { return !form_.Busy(); }));
  ASSERT_EQ(form_.Schedules().rowCount(), 1);
  EXPECT_EQ(IdOf(0).toStdString(), ours);
  EXPECT_EQ(Status(), QString("Zeitplan %1 entfernt.").arg(id));
  // Both unit files must go, the timer and the service it starts.
  EXPECT_FALSE(fs::exists(UnitFolder() / ("kelvano-wake-" + id.toStdString() + ".timer")));
  EXPECT_FALSE(fs::exists(UnitFolder() / ("kelvano-wake-" + id.toStdString() + ".service")));
}

TEST_F(ScheduleDialogTest, ARefusalComesInTheErrorBoxAndAddsNothing) {
  // Set before the dialog is shown, as its texts are chosen then.
  language_ = QStringLiteral("EN");
  ShowAndRead();
  EXPECT_EQ(Status(), "No schedule for these computers.");
  auto* expression = Part<QLineEdit>("EditCalendar");
  expression->setText("Mon..Fry 07:00");
  QTest::mouseClick(Part<QPushButton>("ButtonAdd"), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([this] { return !form_.Busy(); }));
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Error);
  // Just the beginning is compared: after the quoted expression comes systemd's own reason, whose
  // wording is left open.
  EXPECT_TRUE(boxes_.Shown()[0].text.startsWith(
      QString::fromStdString("This time is not accepted: " + SystemdCalendarRefusal() + " 'Mon..Fry 07:00': ")))
      << boxes_.Shown()[0].text.toStdString();

  // Entries the wake could not use: the window's own error, before systemd is asked.
  refuseToAdd_ = true;
  expression->setText("Mon..Fri 07:00");
  QTest::mouseClick(Part<QPushButton>("ButtonAdd"), Qt::LeftButton);
  // The callback throws before any work begins, so the box is there when the click returns and no
  // waiting is needed.
  EXPECT_FALSE(form_.Busy());
  // The recorder was not cleared, so the first refusal is still entry 0 and the new one is entry
  // 1.
  ASSERT_EQ(boxes_.Shown().size(), 2);
  EXPECT_EQ(boxes_.Shown()[1].kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes_.Shown()[1].text, QString::fromUtf8("MAC ungültig!"));
  EXPECT_EQ(form_.Schedules().rowCount(), 0);
  // Neither attempt got as far as writing: even the unit folder was not made.
  EXPECT_FALSE(fs::exists(UnitFolder()));
}

TEST_F(ScheduleDialogTest, DaysAndTimeFillTheExpressionByKeyboardAndEveryPartReachesScreenReaders) {
  Existing("Sat 09:00", {"pc-1"}, List());
  ShowAndRead();
  auto* expression = Part<QLineEdit>("EditCalendar");
  EXPECT_EQ(expression->text(), "Mon..Fri 07:00");

  // Tab walks the dialog in reading order (and the time's hour and minute).
  QStringList order;
  for (int step = 0; step < 14; ++step) {
    // The name is noted before Tab is pressed, so the first entry is where the focus starts.
    // TimeEditAt comes twice because Tab goes from its hour to its minute before leaving it, which
    // makes 14 steps for 13 widgets.
    order.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (QStringList{"ListViewSchedules", "ButtonRemove", "CheckBoxDay0", "CheckBoxDay1", "CheckBoxDay2",
                                "CheckBoxDay3", "CheckBoxDay4", "CheckBoxDay5", "CheckBoxDay6", "TimeEditAt",
                                "TimeEditAt", "EditCalendar", "ButtonAdd", "ButtonClose"}));

  // Monday off, Saturday on, an hour later.
  QTest::keyClick(Part<QCheckBox>("CheckBoxDay0"), Qt::Key_Space);
  // From Monday to Friday at 07:00, these two clicks leave Tuesday to Saturday, still one unbroken
  // range.
  QTest::keyClick(Part<QCheckBox>("CheckBoxDay5"), Qt::Key_Space);
  auto* time = Part<QTimeEdit>("TimeEditAt");
  time->setFocus();
  // Up changes the section that is current, so the hour is chosen explicitly; 07:00 becomes 08:00
  // and not 07:01.
  time->setCurrentSection(QDateTimeEdit::HourSection);
  QTest::keyClick(time, Qt::Key_Up);
  EXPECT_EQ(expression->text(), "Tue..Sat 08:00");

  QList<Node> nodes;
  Collect(QAccessible::queryAccessibleInterface(&form_), nodes);
  for (const char* name : {"Zeitplan", "Zeitpläne für: pc-1", "Zeitpunkt", "Nächster Termin", "Computer",
                           "Sat *-*-* 09:00:00", "Entfernen", "Neuer Zeitplan", "Uhrzeit", "Kalenderausdruck (systemd)",
                           "Hinzufügen", "Schließen"})
    EXPECT_NE(Named(nodes, QString::fromUtf8(name)), nullptr) << name;
  // The fields are named by their labels.
  EXPECT_NE(Named(nodes, "Entfernen", QAccessible::Button), nullptr);
  EXPECT_NE(Named(nodes, "Kalenderausdruck (systemd)", QAccessible::EditableText), nullptr);
  EXPECT_NE(Named(nodes, "Uhrzeit", QAccessible::SpinBox), nullptr);
  // The window has this name too, so the role is what tells the list apart from it.
  EXPECT_NE(Named(nodes, "Zeitplan", QAccessible::Tree), nullptr);
  // Full names in the order of CheckBoxDay0 to CheckBoxDay6: the visible text is short ("Mo"), but
  // a screen reader gets the whole word.
  const char* days[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  for (int day = 0; day < 7; ++day) {
    const Node* box = Named(nodes, days[day], QAccessible::CheckBox);
    ASSERT_NE(box, nullptr) << days[day];
    // Days count from Monday as 0, so 1 to 5 are Tuesday to Saturday, the state left by the two
    // Space presses.
    EXPECT_EQ(bool(box->state.checked), day >= 1 && day <= 5) << days[day];
  }

  // Escape closes it, as every dialog.
  QTest::keyClick(expression, Qt::Key_Escape);
  EXPECT_FALSE(form_.isVisible());
}

TEST_F(ScheduleDialogTest, TextsFollowTheWindowsLanguage) {
  struct Case {
    const char* code;
    const char* caption;
    const char* add;
    const char* remove;
    const char* monday;
    const char* when;
  };
  const Case cases[] = {
      {"DE", "Zeitplan", "Hinzufügen", "Entfernen", "Mo", "Zeitpunkt"},
      {"EN", "Schedule", "Add", "Remove", "Mon", "When"},
      {"PL", "Harmonogram", "Dodaj", "Usuń", "Pn", "Kiedy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // One dialog serves all three rounds; the callback returns the new code when the dialog is
    // next shown.
    language_ = c.code;
    ShowAndRead();
    EXPECT_EQ(form_.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(Part<QPushButton>("ButtonAdd")->text(), QString::fromUtf8(c.add));
    EXPECT_EQ(Part<QPushButton>("ButtonRemove")->text(), QString::fromUtf8(c.remove));
    EXPECT_EQ(Part<QCheckBox>("CheckBoxDay0")->text(), QString::fromUtf8(c.monday));
    EXPECT_EQ(form_.Schedules().headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.when));
    // Closed so that the next round is a new showing, which is when the texts change.
    form_.reject();
  }
}

}  // namespace
