#include "Unit1.h"

#include "ComputerListView.h"
#include "ErrorGuard.h"
#include "ImageList1.h"
#include "Languages.h"
#include "MessageBoxes.h"
#include "computer_entry.h"
#include "computer_list.h"
#include "list_file.h"
#include "text_codec.h"
#include "wake_action.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr char kWindowCaption[] = "Kelvano V0.1";
constexpr QSize kClientSize(441, 249);
constexpr QPoint kDesignedPosition(322, 111);
constexpr QRect kListViewGeometry(8, 0, 425, 209);
constexpr QRect kButtonWOLGeometry(8, 216, 425, 25);

// Wake datagrams go to the limited broadcast address, port 80.
constexpr char kWakeHost[] = "255.255.255.255";
constexpr int kWakePort = 80;
constexpr int kProbeTimeoutMs = 1000;

// The one place the list view is made. It shows the list with the list's own
// selection model and sets its column widths.
QTreeView* MakeListView(ComputerList& list, QWidget* parent) { return new ComputerListView(list, parent); }

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), list_(new ComputerList(this)),
      refresh_(
          *list_, IdIcmpClient,
          [this] {
            return StatusTexts{StatusOnSuffix, StatusOff, StatusError, MsgHostMissingPrefix, MsgHostMissingSuffix};
          },
          [this](const QString& text) { ShowPlainMessage(this, text); }) {
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIcon(ProgramIcon());
  // A fixed single border: system menu, minimize and close, no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  UDP.SetBroadcastEnabled(true);
  UDP.Host = kWakeHost;
  UDP.Port = kWakePort;
  IdIcmpClient.ReceiveTimeout = kProbeTimeoutMs;

  BuildWidgets();
  BuildMenus();
  PlaceOnScreen();

  connect(list_, &ComputerList::Changed, this, [this] { RunGuarded(this, [this] { ListViewChange(); }); });
  RunGuarded(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::BuildWidgets() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  client->setFixedSize(kClientSize);
  setCentralWidget(client);

  ListView = MakeListView(*list_, client);
  ListView->setObjectName("ListView");
  ListView->setGeometry(kListViewGeometry);
  // The context menu is opened by hand rather than through ActionsContextMenu:
  // its items carry the same shortcuts as the main menu's, and as actions of
  // the view they would compete with those for every key.
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuLV->popup(ListView->viewport()->mapToGlobal(at)); });

  ButtonWOL = new QPushButton(client);
  ButtonWOL->setObjectName("ButtonWOL");
  ButtonWOL->setGeometry(kButtonWOLGeometry);
  ButtonWOL->setEnabled(false);
  ButtonWOL->setAutoDefault(false);
  connect(ButtonWOL, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ButtonWOLClick(); }); });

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

void TForm1::BuildMenus() {
  QMenuBar* mainMenu = menuBar();
  mainMenu->setObjectName("MainMenu1");
  // The bar belongs to the window on every desktop, as designed.
  mainMenu->setNativeMenuBar(false);

  Programm1 = mainMenu->addMenu(QString());
  Programm1->setObjectName("Programm1");
  Programm1->menuAction()->setObjectName("Programm1");
  NeuerEintrag1 = MakeAction(Programm1, "NeuerEintrag1", kImageNewEntry, Qt::Key_Insert, &TForm1::NeuerEintrag1Click);
  Eintragloeschen2 =
      MakeAction(Programm1, "Eintragloeschen2", kImageDeleteEntry, Qt::Key_Delete, &TForm1::Eintragloeschen1Click);
  Listeaktualisieren2 = MakeAction(Programm1, "Listeaktualisieren2", kImageRefresh, Qt::Key_F5, &TForm1::FormShow);
  Programm1->addActions({NeuerEintrag1, Eintragloeschen2, Listeaktualisieren2});
  Programm1->addSeparator()->setObjectName("N1");

  Sprache1 = Programm1->addMenu(QString());
  Sprache1->setObjectName("Sprache1");
  Sprache1->menuAction()->setObjectName("Sprache1");
  Deutsch1 = MakeAction(Sprache1, "Deutsch1", kImageGermanFlag, {}, &TForm1::Deutsch1Click);
  English1 = MakeAction(Sprache1, "English1", kImageEnglishFlag, {}, &TForm1::English1Click);
  Polski1 = MakeAction(Sprache1, "Polski1", kImagePolishFlag, {}, &TForm1::Polski1Click);
  // The language names are always written in their own language.
  Deutsch1->setText(QStringLiteral("Deutsch"));
  English1->setText(QStringLiteral("English"));
  Polski1->setText(QStringLiteral("Polski"));
  Sprache1->addActions({Deutsch1, English1, Polski1});

  Beenden1 = MakeAction(Programm1, "Beenden1", kImageExit, {}, &TForm1::Beenden1Click);
  Programm1->addAction(Beenden1);

  Hilfe1 = mainMenu->addMenu(QString());
  Hilfe1->setObjectName("Hilfe1");
  Hilfe1->menuAction()->setObjectName("Hilfe1");
  Ueber1 = MakeAction(Hilfe1, "Ueber1", kImageAbout, Qt::Key_F9, &TForm1::Ueber1Click);
  Hilfe1->addAction(Ueber1);

  // The context menu's items show the same shortcuts. They are live only
  // while the menu is open (then it is the active popup), so a key never
  // reaches two items at once.
  PopupMenuLV = new QMenu(this);
  PopupMenuLV->setObjectName("PopupMenuLV");
  NeuerEintrag2 = MakeAction(PopupMenuLV, "NeuerEintrag2", kImageNewEntry, Qt::Key_Insert, &TForm1::NeuerEintrag1Click);
  Eintragloeschen1 =
      MakeAction(PopupMenuLV, "Eintragloeschen1", kImageDeleteEntry, Qt::Key_Delete, &TForm1::Eintragloeschen1Click);
  Listeaktualisieren1 = MakeAction(PopupMenuLV, "Listeaktualisieren1", kImageRefresh, Qt::Key_F5, &TForm1::FormShow);
  PopupMenuLV->addActions({NeuerEintrag2, Eintragloeschen1, Listeaktualisieren1});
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
  if (code == QLatin1String(kLanguageGerman)) Sprache1->setIcon(Deutsch1->icon());
  else if (code == QLatin1String(kLanguageEnglish)) Sprache1->setIcon(English1->icon());
  else if (code == QLatin1String(kLanguagePolish)) Sprache1->setIcon(Polski1->icon());
  currentLanguage_ = code;

  const int position = LanguagePosition(code);
  auto text = [position](int index) { return LanguageString(position, index); };
  Programm1->setTitle(text(kTextProgramMenu));
  NeuerEintrag1->setText(text(kTextNewEntry));
  NeuerEintrag2->setText(text(kTextNewEntry));
  Eintragloeschen2->setText(text(kTextDeleteEntry));
  Eintragloeschen1->setText(text(kTextDeleteEntry));
  Listeaktualisieren2->setText(text(kTextRefreshList));
  Listeaktualisieren1->setText(text(kTextRefreshList));
  Sprache1->setTitle(text(kTextLanguageMenu));
  Beenden1->setText(text(kTextExit));
  Hilfe1->setTitle(text(kTextHelpMenu));
  Ueber1->setText(text(kTextAbout));
  list_->SetColumnCaptions({text(kTextColumnComputer), text(kTextColumnDescription), text(kTextColumnMac),
                            text(kTextColumnPing)});
  ListView->setAccessibleName(text(kTextColumnComputer));
  ButtonWOL->setText(text(kTextWakeButton));

  MsgHostMissingPrefix = text(kTextMsgHostMissingPrefix);
  MsgHostMissingSuffix = text(kTextMsgHostMissingSuffix);
  StatusOnSuffix = text(kTextStatusOnSuffix);
  StatusError = text(kTextStatusError);
  StatusOff = text(kTextStatusOff);
  MsgDeleteConfirm = text(kTextMsgDeleteConfirm);
  MsgDeleteCaption = text(kTextMsgDeleteCaption);
  MsgNoSelection = text(kTextMsgNoSelection);
}

bool TForm1::AddEntry(const QString& host, const QString& description, const QString& mac) {
  const TextCodec& codec = TextCodec::System();
  return list_->AddEntry(codec.Encode(host), codec.Encode(description), codec.Encode(mac));
}

// --- Handlers ------------------------------------------------------------------

void TForm1::FormCreate() {
  SetLanguage(QString::fromLatin1(kLanguageGerman));
  const QString file = QString::fromLatin1(kListFileName);
  // A folder of that name is no list file; the close then reports it.
  if (QFileInfo(file).isFile()) ReadListFile(*list_, file);
  list_->ClearSelection();
  // Lets the list carry out its deferred selection of the first entry.
  QCoreApplication::processEvents();
}

void TForm1::FormShow() { refresh_.Run(); }

void TForm1::FormClose() { WriteListFile(*list_, QString::fromLatin1(kListFileName)); }

void TForm1::ButtonWOLClick() { WakeSelectedEntries(*list_, UDP); }

void TForm1::ListViewChange() {
  if (list_->SelectedCount() == 0) {
    ButtonWOL->setEnabled(false);
    return;
  }
  const QByteArray status = list_->SubItem(list_->FirstSelected(), kSubItemStatus);
  ButtonWOL->setEnabled(status == TextCodec::System().Encode(StatusOff));
}

void TForm1::NeuerEintrag1Click() {
  if (addDialog_) addDialog_->exec();
}

void TForm1::Eintragloeschen1Click() {
  if (list_->SelectedCount() == 0) {
    ShowPlainMessage(this, MsgNoSelection);
    return;
  }
  if (AskOkCancel(this, MsgDeleteConfirm, MsgDeleteCaption)) list_->DeleteSelectedEntries();
}

void TForm1::Deutsch1Click() { SetLanguage(QString::fromLatin1(kLanguageGerman)); }
void TForm1::English1Click() { SetLanguage(QString::fromLatin1(kLanguageEnglish)); }
void TForm1::Polski1Click() { SetLanguage(QString::fromLatin1(kLanguagePolish)); }

void TForm1::Beenden1Click() { close(); }

void TForm1::Ueber1Click() {
  if (aboutBox_) aboutBox_->exec();
}

// --- Window events ---------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // show() delivers this before the window is mapped, so the first refresh
  // (and any box it raises) comes before the window is drawn. A restore from
  // the task bar is spontaneous and does not refresh.
  if (!event->spontaneous()) RunGuarded(this, [this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (RunGuarded(this, [this] { FormClose(); })) event->accept();
  else event->ignore();
}
