// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Unit1.h"

#include "list/file/list_file.h"
#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/networks/network_checks.h"
#include "list/networks/network_routes.h"
#include "list/networks/networks_store.h"
#include "list/texts/language_table.h"
#include "list/texts/remote_texts.h"
#include "list/texts/text_codec.h"
#include "list/wake/wake_action.h"
#include "net/base/program_defaults.h"
#include "net/base/program_version.h"
#include "net/rtnetlink/broadcast_interfaces.h"
#include "window/ComputerListView.h"
#include "window/ErrorGuard.h"
#include "window/ImageList1.h"
#include "window/MessageBoxes.h"
#include "window/Unit4.h"
#include "window/Unit5.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr QSize kClientSize(441, 249);
constexpr QPoint kDesignedPosition(322, 111);
constexpr QRect kListViewGeometry(8, 0, 425, 209);
constexpr QRect kWakeButtonGeometry(8, 216, 425, 25);

// The one place the list view is made. It shows the list with the list's own
// selection model and sets its column widths.
QTreeView* MakeListView(ComputerList& list, QWidget* parent) { return new ComputerListView(list, parent); }


// The pipeline, and for the networks of networks.ini whose status is asked
// of their relay, that relay. The file is read at each probe, on the
// prober's worker; a damaged or missing one asks no relay (the wake and the
// networks dialog say what is wrong with it).
std::shared_ptr<RelayProbeEngine> WindowProbeEngine() {
  return std::make_shared<RelayProbeEngine>(PipelineEngine(), [](const std::vector<IPv4Bytes>& addresses) {
    const NetworksRead read = ReadNetworksFile(NetworksFilePath());
    if (read.problem || !AsksRelaysForStatus(read.file))
      return std::vector<std::optional<std::string>>(addresses.size());
    return StatusRelays(read.file, addresses);
  });
}

}  // namespace

QString DefaultListFile() { return QString::fromLatin1(kListFileName); }

TForm1::TForm1(QWidget* parent) : TForm1(DefaultListFile(), parent) {}

TForm1::TForm1(const QString& listFile, QWidget* parent)
    : QMainWindow(parent), list_(new ComputerList(this)), listFile_(listFile),
      relayEngine_(WindowProbeEngine()),
      IdIcmpClient(std::make_unique<WindowProber>(*list_, relayEngine_)),
      refresh_(
          *list_, *IdIcmpClient, [this] { return CurrentBoxTexts(); },
          // Before the first refresh has ended the window is not shown yet:
          // its boxes then stand alone, centred where it will appear.
          [this](const QString& text, std::function<void()> closed) {
            OpenPlainMessage(this, text, std::move(closed));
          }) {
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(kProgramNameAndVersion));
  setWindowIcon(ProgramIcon());
  // A fixed single border: system menu, minimize and close, no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  UDP.SetBroadcastEnabled(true);
  UDP.Host = FormatIPv4(kLimitedBroadcastAddress);
  UDP.Port = kWakePort;
  // The window's own search dialog, made at its first use: most sessions
  // never search.
  searchDialog_.make = [this] {
    return new TFormSuchen(*list_, [this] { return currentLanguage_; }, NetworkSearch(), this);
  };

  BuildWidgets();
  BuildMenus();
  PlaceOnScreen();

  connect(list_, &ComputerList::Changed, this, [this] { RunGuarded(this, [this] { ListViewChange(); }); });
  connect(&refresh_, &StatusRefresh::finished, this, &TForm1::RefreshEnded);
  RunGuarded(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::BuildWidgets() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  client->setFixedSize(kClientSize);
  setCentralWidget(client);

  listView_ = MakeListView(*list_, client);
  listView_->setObjectName("ListView");
  listView_->setGeometry(kListViewGeometry);
  // The context menu is opened by hand rather than through ActionsContextMenu:
  // its items carry the same shortcuts as the main menu's, and as actions of
  // the view they would compete with those for every key.
  listView_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(listView_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { contextMenu_->popup(listView_->viewport()->mapToGlobal(at)); });

  wakeButton_ = new QPushButton(client);
  wakeButton_->setObjectName("ButtonWOL");
  wakeButton_->setGeometry(kWakeButtonGeometry);
  wakeButton_->setEnabled(false);
  wakeButton_->setAutoDefault(false);
  connect(wakeButton_, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonWOLClick(); }); });

  // The window is exactly its client area plus the menu bar; the user cannot
  // resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QAction* TForm1::MakeAction(QObject* owner, const char* name, int image, const QKeySequence& shortcut,
                            void (TForm1::*handler)()) {
  auto* action = new QAction(owner);
  action->setObjectName(QString::fromLatin1(name));
  if (image >= 0) action->setIcon(MenuImageIcon(image));
  action->setShortcut(shortcut);
  connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
  return action;
}

TForm1::ListActions TForm1::MakeListActions(QMenu* menu, const ListActionNames& names) {
  ListActions actions;
  actions.add = MakeAction(menu, names.add, kImageNewEntry, Qt::Key_Insert, &TForm1::NeuerEintrag1Click);
  actions.remove = MakeAction(menu, names.remove, kImageDeleteEntry, Qt::Key_Delete, &TForm1::Eintragloeschen1Click);
  actions.refresh = MakeAction(menu, names.refresh, kImageRefresh, Qt::Key_F5, &TForm1::FormShow);
  // Ctrl+F, the usual key for finding: the other items have Ins, Del, F5
  // and F9, and the menus no letter keys of their own.
  actions.search = MakeAction(menu, names.search, kImageSearch, QKeySequence(Qt::CTRL | Qt::Key_F),
                              &TForm1::ComputerSuchen1Click);
  // Ctrl+T, for the timers that keep the schedules.
  actions.schedule = MakeAction(menu, names.schedule, -1, QKeySequence(Qt::CTRL | Qt::Key_T), &TForm1::Zeitplan1Click);
  menu->addActions({actions.add, actions.remove, actions.refresh, actions.search, actions.schedule});
  return actions;
}

void TForm1::BuildMenus() {
  QMenuBar* mainMenu = menuBar();
  mainMenu->setObjectName("MainMenu1");
  // The bar belongs to the window on every desktop, as designed.
  mainMenu->setNativeMenuBar(false);

  programMenu_ = mainMenu->addMenu(QString());
  programMenu_->setObjectName("Programm1");
  programMenu_->menuAction()->setObjectName("Programm1");
  menu_ = MakeListActions(programMenu_, {"NeuerEintrag1", "Eintragloeschen2", "Listeaktualisieren2", "ComputerSuchen1", "Zeitplan1"});
  // Other networks: shutting the selected computers down, and the networks
  // themselves.
  shutdown_.menu = MakeAction(programMenu_, "Ausschalten1", -1, {}, &TForm1::Ausschalten1Click);
  networksAction_ = MakeAction(programMenu_, "Netzwerke1", -1, {}, &TForm1::Netzwerke1Click);
  programMenu_->addActions({shutdown_.menu, networksAction_});
  programMenu_->addSeparator()->setObjectName("N1");

  languageMenu_ = programMenu_->addMenu(QString());
  languageMenu_->setObjectName("Sprache1");
  languageMenu_->menuAction()->setObjectName("Sprache1");
  languages_.german = MakeAction(languageMenu_, "Deutsch1", kImageGermanFlag, {}, &TForm1::Deutsch1Click);
  languages_.english = MakeAction(languageMenu_, "English1", kImageEnglishFlag, {}, &TForm1::English1Click);
  languages_.polish = MakeAction(languageMenu_, "Polski1", kImagePolishFlag, {}, &TForm1::Polski1Click);
  // The language names are always written in their own language.
  languages_.german->setText(QStringLiteral("Deutsch"));
  languages_.english->setText(QStringLiteral("English"));
  languages_.polish->setText(QStringLiteral("Polski"));
  languageMenu_->addActions({languages_.german, languages_.english, languages_.polish});

  exitAction_ = MakeAction(programMenu_, "Beenden1", kImageExit, {}, &TForm1::Beenden1Click);
  programMenu_->addAction(exitAction_);

  helpMenu_ = mainMenu->addMenu(QString());
  helpMenu_->setObjectName("Hilfe1");
  helpMenu_->menuAction()->setObjectName("Hilfe1");
  aboutAction_ = MakeAction(helpMenu_, "Ueber1", kImageAbout, Qt::Key_F9, &TForm1::Ueber1Click);
  helpMenu_->addAction(aboutAction_);

  // The context menu's items show the same shortcuts. They are live only
  // while the menu is open (then it is the active popup), so a key never
  // reaches two items at once.
  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName("PopupMenuLV");
  popup_ = MakeListActions(contextMenu_, {"NeuerEintrag2", "Eintragloeschen1", "Listeaktualisieren1", "ComputerSuchen2", "Zeitplan2"});
  shutdown_.popup = MakeAction(contextMenu_, "Ausschalten2", -1, {}, &TForm1::Ausschalten1Click);
  contextMenu_->addAction(shutdown_.popup);
}

void TForm1::PlaceOnScreen() {
  // The designed place, where the screen has room for the whole window;
  // otherwise the window system places it. The window's size is fixed by
  // its layout once the menu bar is in.
  layout()->activate();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect wanted(kDesignedPosition, sizeHint());
  if (screen->availableGeometry().contains(wanted)) move(kDesignedPosition);
}

// --- Language ----------------------------------------------------------------

void TForm1::SetLanguage(const QString& code) {
  if (code == QLatin1String(kLanguageGerman)) languageMenu_->setIcon(languages_.german->icon());
  else if (code == QLatin1String(kLanguageEnglish)) languageMenu_->setIcon(languages_.english->icon());
  else if (code == QLatin1String(kLanguagePolish)) languageMenu_->setIcon(languages_.polish->icon());
  currentLanguage_ = code;

  const int position = LanguagePosition(code);
  auto text = [position](int index) { return LanguageString(position, index); };
  programMenu_->setTitle(text(kTextProgramMenu));
  for (const ListActions& actions : {menu_, popup_}) {
    actions.add->setText(text(kTextNewEntry));
    actions.remove->setText(text(kTextDeleteEntry));
    actions.refresh->setText(text(kTextRefreshList));
    actions.search->setText(text(kTextSearchComputers));
    actions.schedule->setText(text(kTextSchedule));
  }
  languageMenu_->setTitle(text(kTextLanguageMenu));
  exitAction_->setText(text(kTextExit));
  helpMenu_->setTitle(text(kTextHelpMenu));
  aboutAction_->setText(text(kTextAbout));
  shutdown_.menu->setText(text(kTextShutDown));
  shutdown_.popup->setText(text(kTextShutDown));
  networksAction_->setText(text(kTextNetworksMenu));
  list_->SetColumnCaptions({text(kTextColumnComputer), text(kTextColumnDescription), text(kTextColumnMac),
                            text(kTextColumnPing)});
  listView_->setAccessibleName(text(kTextColumnComputer));
  wakeButton_->setText(text(kTextWakeButton));

  MsgHostMissingPrefix = text(kTextMsgHostMissingPrefix);
  MsgHostMissingSuffix = text(kTextMsgHostMissingSuffix);
  StatusOnSuffix = text(kTextStatusOnSuffix);
  StatusError = text(kTextStatusError);
  StatusOff = text(kTextStatusOff);
  MsgDeleteConfirm = text(kTextMsgDeleteConfirm);
  MsgDeleteCaption = text(kTextMsgDeleteCaption);
  MsgNoSelection = text(kTextMsgNoSelection);
  // Statuses the probes found read in the new language at once.
  list_->SetStatusWords({StatusOnSuffix, StatusOff, StatusError});
}

BoxTexts TForm1::CurrentBoxTexts() const {
  return BoxTexts{MsgHostMissingPrefix, MsgHostMissingSuffix,
                  LanguageString(LanguagePosition(currentLanguage_), kTextMsgNoPing),
                  [this](int code) { return RelayFailedText(code); }};
}

QString TForm1::RelayFailedText(int code) const {
  const int language = LanguagePosition(currentLanguage_);
  const auto last = relayEngine_->LastRunOf(code);
  if (!last) return LanguageString(language, kTextMsgRelayNoStatus).arg(QString(), QString());
  const QString why = last->outcome.Succeeded() ? LanguageString(language, kTextRelayAnswerNoStatus)
                                                : SshFailureText(last->outcome, last->command, language);
  return LanguageString(language, kTextMsgRelayNoStatus).arg(QString::fromStdString(last->relay), why);
}

void TForm1::SetProbeWorld(std::shared_ptr<ProbeEngine> engine, std::shared_ptr<ProberClock> clock) {
  if (refresh_.Running()) return;
  IdIcmpClient = std::make_unique<WindowProber>(*list_, std::move(engine), std::move(clock));
  givenProber_.reset();
  refresh_.SetProber(*IdIcmpClient);
}

bool TForm1::AddEntry(const QString& host, const QString& description, const QString& mac) {
  return AddTypedEntry(*list_, host, description, mac);
}

// --- Handlers ------------------------------------------------------------------

void TForm1::FormCreate() {
  SetLanguage(QString::fromLatin1(kLanguageGerman));
  const QString& file = listFile_.Path();
  if (!listFile_.Open()) throw KelvanoError(listFile_.RefusalMessage(LanguagePosition(currentLanguage_)).toStdString());
  // Anything of that name is read: a folder, a pipe or a device is refused
  // with the open error (and the close then refuses to write over it).
  std::optional<KelvanoError> problem;
  if (QFileInfo::exists(file)) problem = listFile_.Read(*list_);
  list_->ClearSelection();
  // The list selects its first entry now, not in some later turn.
  list_->CarryOutSelectionRequests();
  // A file read only in part or refused for its size: the entries read stay
  // in the list, and the error box says what happened.
  if (problem) throw *problem;
}

void TForm1::FormShow() {
  // F5 while a refresh runs changes nothing.
  if (refresh_.Running()) return;
  TakeNetworkChecks();
  refresh_.Start();
  if (refresh_.Running()) ShowBusy(true);
}

void TForm1::TakeNetworkChecks() {
  // Read at each refresh, wake and shut-down, as the relays are: networks
  // come and go while the window stays open. A damaged file leaves the echo
  // request alone (the wake and the networks dialog say what is wrong).
  const NetworksRead read = ReadNetworksFile(NetworksFilePath());
  IdIcmpClient->SetChecks(read.problem ? ChecksFor{} : ChecksOfNetworks(read.file));
}

void TForm1::ShowBusy(bool busy) {
  // Over the list only: the menus and the wake button stay usable.
  if (busy) listView_->viewport()->setCursor(Qt::BusyCursor);
  else listView_->viewport()->unsetCursor();
}

void TForm1::ShowAfterFirstRefresh() {
  showPending_ = true;
  // A refresh that cannot even start is shown as an error, and the window
  // comes all the same. An empty list finishes (and shows) at once.
  if (!RunGuarded(this, [this] { FormShow(); }) && std::exchange(showPending_, false)) show();
}

void TForm1::RefreshEnded() {
  ShowBusy(false);
  // The refresh's own error (an entry without a status sub-item) is shown
  // as any handler's error would be, before the window appears.
  RunGuarded(this, [this] {
    if (const std::exception_ptr failure = refresh_.Failure()) std::rethrow_exception(failure);
  });
  if (std::exchange(showPending_, false)) show();
  emit RefreshFinished();
}

void TForm1::SetProber(std::unique_ptr<StatusProber> prober) {
  if (refresh_.Running() || !prober) return;
  refresh_.SetProber(*prober);
  givenProber_ = std::move(prober);
}

void TForm1::FormClose() {
  if (const auto note = SaveList()) ShowPlainMessage(this, *note);
}

std::optional<QString> TForm1::SaveList() {
  // A window that never had the list open has nothing to save.
  if (listFile_.HeldElsewhere()) return std::nullopt;
  const auto backup = listFile_.Save(*list_);
  if (!backup) return std::nullopt;
  return LanguageString(LanguagePosition(currentLanguage_), kTextMsgListKeptAsBackup).arg(listFile_.Path(), *backup);
}

void TForm1::ButtonWOLClick() {
  // Read at each press: networks come and go while the window stays open.
  UDP.BroadcastInterfaces = ReadBroadcastInterfaces();
  TakeNetworkChecks();
  if (WakeThroughRelays()) return;
  QList<QPersistentModelIndex> woken;
  auto sent = [this, &woken](int position) { woken.append(QPersistentModelIndex(list_->index(position, 0))); };
  try {
    WakeSelectedEntries(*list_, UDP, sent);
  } catch (...) {
    // The entries woken before the error are watched all the same.
    IdIcmpClient->Watch(woken);
    throw;
  }
  IdIcmpClient->Watch(woken);
}

void TForm1::ListViewChange() {
  if (list_->SelectedCount() == 0) {
    wakeButton_->setEnabled(false);
    return;
  }
  const QByteArray status = list_->SubItem(list_->FirstSelected(), kSubItemStatus);
  wakeButton_->setEnabled(status == TextCodec::System().Encode(StatusOff));
}

QDialog* TForm1::Opened(MenuDialog& menuDialog) {
  if (!menuDialog.dialog && menuDialog.make) menuDialog.dialog = menuDialog.make();
  return menuDialog.dialog;
}

void TForm1::NeuerEintrag1Click() {
  if (QDialog* dialog = Opened(addDialog_)) dialog->exec();
}

void TForm1::Eintragloeschen1Click() {
  if (list_->SelectedCount() == 0) {
    ShowPlainMessage(this, MsgNoSelection);
    return;
  }
  if (AskOkCancel(this, MsgDeleteConfirm, MsgDeleteCaption)) list_->DeleteSelectedEntries();
}

void TForm1::ComputerSuchen1Click() {
  if (QDialog* dialog = Opened(searchDialog_)) dialog->exec();
}

TFormZeitplan* TForm1::ScheduleDialog() {
  if (!scheduleDialog_) {
    // Before a schedule is added the list file must hold the entries it
    // names as the window shows them, and their MAC addresses must give a
    // magic packet: the wake runs later, from the file, without the window.
    auto beforeAdding = [this] {
      for (int position : list_->SelectedPositions()) MagicPacketFor(list_->Entry(position));
      if (const auto note = SaveList()) ShowPlainMessage(this, *note);
    };
    scheduleDialog_ = new TFormZeitplan([this] { return currentLanguage_; }, beforeAdding, this);
  }
  return scheduleDialog_;
}

void TForm1::Zeitplan1Click() {
  if (list_->SelectedCount() == 0) {
    ShowPlainMessage(this, MsgNoSelection);
    return;
  }
  QStringList hosts;
  for (int position : list_->SelectedPositions()) {
    const QString host = TextCodec::System().Decode(list_->Entry(position).Caption());
    if (!host.isEmpty() && !hosts.contains(host)) hosts.append(host);
  }
  TFormZeitplan* dialog = ScheduleDialog();
  dialog->SetComputers(hosts, QFileInfo(listFile_.Path()).absoluteFilePath());
  dialog->exec();
}

void TForm1::Deutsch1Click() { SetLanguage(QString::fromLatin1(kLanguageGerman)); }
void TForm1::English1Click() { SetLanguage(QString::fromLatin1(kLanguageEnglish)); }
void TForm1::Polski1Click() { SetLanguage(QString::fromLatin1(kLanguagePolish)); }

void TForm1::Beenden1Click() { close(); }

void TForm1::Ueber1Click() {
  if (QDialog* dialog = Opened(aboutBox_)) dialog->exec();
}

// --- Window events ---------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event) {
  if (!RunGuarded(this, [this] { FormClose(); })) {
    event->ignore();
    return;
  }
  event->accept();
  // The list was saved as it stands: a refresh still running writes and
  // shows nothing more, nor does the watch of woken computers; nobody waits
  // for their probes.
  refresh_.Cancel();
  IdIcmpClient->Stop();
  remote_.Stop();
  ShowBusy(false);
  // Closed before it was ever shown (only a call can do that while the
  // first refresh runs, the window being on no screen yet): the program ends
  // all the same, as when its window closes.
  if (std::exchange(showPending_, false)) QCoreApplication::quit();
}
