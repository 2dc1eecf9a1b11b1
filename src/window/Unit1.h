// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the computer list, the wake button, the menus and the two
// network components, and the handlers that tie them together.
//
//   creation   FormCreate: German texts, the lock on the list file
//              ("MAC.ini", or the one the command line names; a second
//              window on the same list says so and ends), the list read
//              from it, the selection cleared (the list then selects its
//              first entry); a file not read whole is reported and kept
//   showing    ShowAfterFirstRefresh: the first status refresh (FormShow),
//              and the window shown when it has finished, after any box it
//              raised; FormShow is also the two refresh-list items (F5),
//              with a busy cursor over the list while it runs
//   closing    FormClose: the list written back to its file (a file not read
//              whole kept aside first, and the user told where); a failed
//              write keeps the window open. A refresh still running is
//              dropped, and the watch of woken computers ends, without
//              waiting for their probes
//   waking     ButtonWOLClick: the magic packets, then the woken entries
//              watched until they answer (the prober's watch); an answer
//              writes the entry's status and so runs the wake button rule
//
// The refresh and the watch run on the one prober's worker; it reports
// through the event loop, so the window stays usable while they run and
// nothing here waits for a probe. Statuses are kept as what the probes
// found and shown in the language of the moment.
//
// Every handler runs through RunGuarded: an error it does not catch itself
// is shown in the error box and the window stays as the failing step left it.
//
// Names. Each documented name stays searchable, as a part's objectName (so
// tests find it with findChild) or as a public entry point; the members
// behind the parts carry their roles. The other windows' headers (Unit2.h
// the add dialog TForm2, Unit3.h the about box TFormInfo, Unit4.h the search
// dialog TFormSuchen, Unit5.h the schedule dialog TFormZeitplan) list theirs.
//
//   TForm1, Form1               this window: the class, and its objectName
//   ListView                    listView_: the view of the computer list
//   ListViewChange              the wake button rule, run on every change of
//                               the selection or of the entries
//   ButtonWOL                   wakeButton_
//   ButtonWOLClick              the wake action (WakeSelectedEntries, wake_action.h),
//                               then the watch of the woken entries (WindowProber::Watch)
//   MainMenu1                   the menu bar, menuBar()
//   Programm1, Sprache1, Hilfe1 programMenu_, languageMenu_, helpMenu_
//   NeuerEintrag1, Eintragloeschen2, Listeaktualisieren2, ComputerSuchen1, Zeitplan1
//                               menu_.add, menu_.remove, menu_.refresh, menu_.search, menu_.schedule
//   PopupMenuLV                 contextMenu_, the list's right-click menu
//   NeuerEintrag2, Eintragloeschen1, Listeaktualisieren1, ComputerSuchen2, Zeitplan2
//                               popup_.add, popup_.remove, popup_.refresh, popup_.search, popup_.schedule
//   N1                          the separator in Programm1
//   Deutsch1, English1, Polski1 languages_.german, .english, .polish
//   Beenden1, Ueber1            exitAction_, aboutAction_
//   ImageList1                  the menu images, MenuImageIcon (ImageList1.h)
//   StringHolder                the language table (src/list/texts/language_table.h);
//                               SetLanguage applies it to this window
//   UDP                         the wake sender (public, a UdpSender), out of every
//                               interface ReadBroadcastInterfaces finds
//   FormSuchen                  searchDialog_, the search dialog (Unit4), made at its
//                               first use by ComputerSuchen1Click
//   FormZeitplan                scheduleDialog_, the schedule dialog (Unit5), made at its
//                               first use by Zeitplan1Click
//   Ausschalten1, Ausschalten2  shutdown_.menu, shutdown_.popup: shut the selected
//                               computers that are on down (Ausschalten1Click)
//   Netzwerke1                  networksAction_: the networks dialog (NetworksDialog.h,
//                               FormNetzwerke), made at its first use by Netzwerke1Click
//   RemoteWork                  remote_: name lookups and ssh runs for other networks
//                               (wake through relays, shut down), on workers (Unit1Remote.cpp)
//   IdIcmpClient                the prober of refreshes and watches (WindowProber: all
//                               entries of a refresh at once, and woken ones until they
//                               answer, through one ProbePipeline on one worker thread)
//   FormCreate ... Ueber1Click  the handlers, public and named as documented
//
// Names the window uses from the layers below:
//
//   ReadListFile, WriteListFile src/list/file/list_file.h (held by HeldListFile)
//   BuildMagicPacket            src/list/wake/wake_action.h: the packet, or the message
//                               in the list's code page, over MakeMagicPacket (src/net/wake)
//   HostToAddress               src/net/names/host_to_address.h: the dotted text, over
//                               LookupIPv4 (the four address bytes)
//   AddTypedEntry               src/list/model/computer_list.h: what the add dialog and
//                               the search dialog add, checked as typed

#include "list/file/held_list_file.h"
#include "list/refresh/status_refresh.h"
#include "list/refresh/window_prober.h"
#include "list/worker/remote_work.h"
#include "net/remote/relay_probe_engine.h"
#include "net/wake/udp_sender.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ComputerList;
class QAction;
class QDialog;
class QMenu;
class QPushButton;
class QTreeView;
class TFormZeitplan;

// "MAC.ini", in the working folder.
QString DefaultListFile();

class TForm1 : public QMainWindow {
  Q_OBJECT

public:
  // Runs FormCreate on the list at `listFile`, MAC.ini in the working folder
  // unless the command line named another.
  explicit TForm1(QWidget* parent = nullptr);
  explicit TForm1(const QString& listFile, QWidget* parent = nullptr);
  ~TForm1() override;

  // --- Language -----------------------------------------------------------
  // Re-labels menus, columns and the wake button and loads the message
  // texts. "DE", "EN", "PL"; any other code reads German and leaves the
  // language submenu's flag as it was.
  void SetLanguage(const QString& code);
  QString CurrentLanguage() const { return currentLanguage_; }

  // Message texts of the current language (empty before the first
  // SetLanguage, which the constructor runs).
  QString MsgHostMissingPrefix;
  QString MsgHostMissingSuffix;
  QString StatusOnSuffix;
  QString StatusError;
  QString StatusOff;
  QString MsgDeleteConfirm;
  QString MsgDeleteCaption;
  QString MsgNoSelection;

  // --- The list -------------------------------------------------------------
  ComputerList& List() { return *list_; }
  const ComputerList& List() const { return *list_; }

  // Appends an entry with a blank status; the texts enter the list through
  // the list's code page. False (and nothing added) when a text is empty.
  bool AddEntry(const QString& host, const QString& description, const QString& mac);

  // --- The dialogs the menus open (shown modally) ----------------------------
  // The entry point gives a way to make each: it is made the first time it
  // is opened, with this window as its parent, and kept from then on. Nobody
  // sees a dialog before that, and making them is no work for the start.
  using DialogMaker = std::function<QDialog*()>;
  void SetAddDialog(DialogMaker make) { addDialog_ = {nullptr, std::move(make)}; }
  void SetAboutBox(DialogMaker make) { aboutBox_ = {nullptr, std::move(make)}; }
  // A dialog made and owned elsewhere (tests).
  void SetAddDialog(QDialog* dialog) { addDialog_ = {dialog, {}}; }
  void SetAboutBox(QDialog* dialog) { aboutBox_ = {dialog, {}}; }
  // A search dialog made and owned elsewhere (tests); without one the window
  // makes its own (TFormSuchen) the first time it is opened.
  void SetSearchDialog(QDialog* dialog) { searchDialog_ = {dialog, {}}; }
  // The schedule dialog, made at its first opening (TFormZeitplan).
  TFormZeitplan* ScheduleDialog();

  // A networks dialog made and owned elsewhere (tests).
  void SetNetworksDialog(class TFormNetzwerke* dialog) { networksDialog_ = dialog; }

  // The window's work with other networks (wake through relays, shut down):
  // tests wait for its pieceEnded.
  RemoteWork& Remote() { return remote_; }

  // --- Handlers -------------------------------------------------------------
  // Each is what the named control or event does; tests call them directly
  // or trigger the actions. They throw; the window's connections guard them.
  void FormCreate();
  // The status refresh (StatusRefresh, probes through IdIcmpClient). Returns
  // at once; RefreshFinished() follows.
  void FormShow();
  void ButtonWOLClick();
  void ListViewChange();
  void NeuerEintrag1Click();
  void Eintragloeschen1Click();
  void ComputerSuchen1Click();  // Ctrl+F: the search dialog, modally
  // Ctrl+T: the schedule dialog for the selected entries, modally; with
  // none selected, the box that says so.
  void Zeitplan1Click();
  // After a box naming them, one ssh per selected computer that is on, all
  // at once, through its network's relay where it has one; failures in one
  // box. Returns at once; remote_ runs the ssh.
  void Ausschalten1Click();
  // The networks dialog, modally; a damaged networks.ini is named instead.
  void Netzwerke1Click();
  void Deutsch1Click();
  void English1Click();
  void Polski1Click();
  void Beenden1Click();
  void Ueber1Click();

  // Saves the list as closing the window does, but shows no box: returns the
  // note closing shows (where a file not read whole was kept), if any;
  // throws when the list cannot be saved. The end of a session saves so.
  std::optional<QString> SaveList();

  // True when another window holds the list: this one has told the user,
  // neither reads nor writes the list, and the program ends.
  bool ListOpenElsewhere() const { return listFile_.HeldElsewhere(); }

  // The start: the first status refresh, and the window shown when it has
  // finished, after any box it raised. Until then neither the screen nor a
  // screen reader has a main window to show; the refresh's boxes come on
  // their own, centred where the window will appear. The window is shown
  // also when the refresh fails.
  void ShowAfterFirstRefresh();

  // True while a status refresh runs (a second one is refused meanwhile).
  bool Refreshing() const { return refresh_.Running(); }

  // Replaces the refresh's prober alone, while no refresh runs (tests
  // answer from a table, or when they are told to).
  void SetProber(std::unique_ptr<StatusProber> prober);

  // The prober of refreshes and watches (IdIcmpClient). Tests give it a
  // world and a clock of their own, while no refresh runs and nothing is
  // watched; it then serves the refresh too.
  WindowProber& Prober() { return *IdIcmpClient; }
  void SetProbeWorld(std::shared_ptr<ProbeEngine> engine, std::shared_ptr<ProberClock> clock);

  // The network component that sends the wake datagrams.
  UdpSender UDP;

signals:
  // A status refresh has ended: every status written, or the refresh's
  // error shown. For the first refresh the window is visible by now.
  void RefreshFinished();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  // Writes the list; throws when the file cannot be created.
  void FormClose();

  void BuildWidgets();
  void BuildMenus();
  // The list commands, which the main menu and the context menu each carry.
  struct ListActions {
    QAction* add = nullptr;      // NeuerEintrag1 / NeuerEintrag2
    QAction* remove = nullptr;   // Eintragloeschen2 / Eintragloeschen1
    QAction* refresh = nullptr;  // Listeaktualisieren2 / Listeaktualisieren1
    QAction* search = nullptr;   // ComputerSuchen1 / ComputerSuchen2
    QAction* schedule = nullptr; // Zeitplan1 / Zeitplan2
  };
  struct LanguageActions {
    QAction* german = nullptr;   // Deutsch1
    QAction* english = nullptr;  // English1
    QAction* polish = nullptr;   // Polski1
  };
  // The objectNames of one menu's list commands.
  struct ListActionNames {
    const char* add;
    const char* remove;
    const char* refresh;
    const char* search;
    const char* schedule;
  };

  QAction* MakeAction(QObject* owner, const char* name, int image, const QKeySequence& shortcut,
                      void (TForm1::*handler)());
  ListActions MakeListActions(QMenu* menu, const ListActionNames& names);
  void PlaceOnScreen();
  // The refresh's box texts in the current language.
  BoxTexts CurrentBoxTexts() const;
  void RefreshEnded();
  // ButtonWOLClick's part for networks.ini: false when no network has a
  // relay (the wake goes on as ever); otherwise starts it and returns true.
  bool WakeThroughRelays();
  // Sends the packets of `targets` from here, in order, and watches those
  // that left (called on the window's thread by the relay wake's worker).
  struct WakeTarget {
    QPersistentModelIndex entry;
    std::string packet;
    QString label;
  };
  void WakeHere(const std::vector<WakeTarget>& targets);
  // The box for a relay that gave no status (Fault::RelayFailed's code).
  QString RelayFailedText(int code) const;
  // The busy cursor over the list, while a refresh runs.
  void ShowBusy(bool busy);
  // The prober's checks from networks.ini's probe keys, read anew.
  void TakeNetworkChecks();

  // A dialog the menus open: given, or made at its first opening.
  struct MenuDialog {
    QDialog* dialog = nullptr;
    DialogMaker make;
  };
  QDialog* Opened(MenuDialog& menuDialog);

  ComputerList* list_;
  HeldListFile listFile_;
  QTreeView* listView_ = nullptr;
  QPushButton* wakeButton_ = nullptr;
  QMenu* programMenu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  ListActions menu_;   // in programMenu_
  ListActions popup_;  // in contextMenu_
  LanguageActions languages_;
  QAction* exitAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  struct {
    QAction* menu = nullptr;   // Ausschalten1
    QAction* popup = nullptr;  // Ausschalten2
  } shutdown_;
  QAction* networksAction_ = nullptr;  // Netzwerke1
  class TFormNetzwerke* networksDialog_ = nullptr;

  MenuDialog addDialog_;
  MenuDialog aboutBox_;
  MenuDialog searchDialog_;
  TFormZeitplan* scheduleDialog_ = nullptr;
  QString currentLanguage_;

  // The window's probe engine: the pipeline, and the relays of networks
  // whose status is asked there (networks.ini read at each probe).
  std::shared_ptr<RelayProbeEngine> relayEngine_;
  // The window's prober: all entries of a refresh at once, and the woken
  // ones until they answer, on one worker thread.
  std::unique_ptr<WindowProber> IdIcmpClient;
  // A refresh prober a test gave (SetProber), if any.
  std::unique_ptr<StatusProber> givenProber_;
  StatusRefresh refresh_;
  // ShowAfterFirstRefresh is waiting for its refresh.
  bool showPending_ = false;
  // What the window's thread keeps of each wake through relays and each
  // shutdown while its lookups and ssh runs are on their way (remote_'s
  // workers know the entries by position only).
  std::map<std::uint64_t, std::vector<WakeTarget>> relayWakes_;
  std::map<std::uint64_t, QList<QPersistentModelIndex>> shutdownEntries_;
  std::uint64_t remoteRuns_ = 0;
  // Declared last, destroyed first: nothing it posts reaches a window that
  // is going.
  RemoteWork remote_;
};
