#pragma once
// The main window: the computer list, the wake button, the menus and the two
// network components, and the handlers that tie them together.
//
//   creation   FormCreate: German texts, the list read from "MAC.ini",
//              the selection cleared (the list then selects its first entry)
//   showing    FormShow: the status refresh, before the window is drawn;
//              also the two refresh-list items (F5)
//   closing    FormClose: the list written to "MAC.ini"; a failed write
//              keeps the window open
//
// Every handler runs through RunGuarded: an error it does not catch itself
// is shown in the error box and the window stays as the failing step left it.

#include "status_refresh.h"
#include "sweep_prober.h"
#include "udp_sender.h"

#include <QMainWindow>
#include <QString>

#include <functional>

class ComputerList;
class QAction;
class QDialog;
class QMenu;
class QPushButton;
class QTreeView;

// The list file, in the working directory.
inline constexpr char kListFileName[] = "MAC.ini";

class TForm1 : public QMainWindow {
  Q_OBJECT

public:
  // Runs FormCreate.
  explicit TForm1(QWidget* parent = nullptr);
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

  // --- The dialogs the menus open (made by the entry point after this
  // window; shown modally, never owned here) ---------------------------------
  void SetAddDialog(QDialog* dialog) { addDialog_ = dialog; }
  void SetAboutBox(QDialog* dialog) { aboutBox_ = dialog; }

  // --- Handlers -------------------------------------------------------------
  // Each is what the named control or event does; tests call them directly
  // or trigger the actions. They throw; the window's connections guard them.
  void FormCreate();
  void FormShow();  // the status refresh (StatusRefresh, probes through IdIcmpClient)
  void ButtonWOLClick();
  void ListViewChange();
  void NeuerEintrag1Click();
  void Eintragloeschen1Click();
  void Deutsch1Click();
  void English1Click();
  void Polski1Click();
  void Beenden1Click();
  void Ueber1Click();

  // True while a status refresh runs (a second one is refused meanwhile).
  bool Refreshing() const { return refresh_.Running(); }

  // The network component that sends the wake datagrams.
  UdpSender UDP;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // Writes the list; throws when the file cannot be created.
  void FormClose();

  void BuildWidgets();
  void BuildMenus();
  QAction* MakeAction(QObject* owner, const char* name, int image, const QKeySequence& shortcut,
                      void (TForm1::*handler)());
  void PlaceOnScreen();

  ComputerList* list_;
  QTreeView* ListView = nullptr;
  QPushButton* ButtonWOL = nullptr;
  QMenu* PopupMenuLV = nullptr;
  QMenu* Programm1 = nullptr;
  QMenu* Sprache1 = nullptr;
  QMenu* Hilfe1 = nullptr;
  QAction* NeuerEintrag1 = nullptr;
  QAction* Eintragloeschen2 = nullptr;
  QAction* Listeaktualisieren2 = nullptr;
  QAction* Deutsch1 = nullptr;
  QAction* English1 = nullptr;
  QAction* Polski1 = nullptr;
  QAction* Beenden1 = nullptr;
  QAction* Ueber1 = nullptr;
  QAction* NeuerEintrag2 = nullptr;
  QAction* Eintragloeschen1 = nullptr;
  QAction* Listeaktualisieren1 = nullptr;

  QDialog* addDialog_ = nullptr;
  QDialog* aboutBox_ = nullptr;
  QString currentLanguage_;

  // The echo probe of the window: probes all entries of a refresh at once.
  SweepProber IdIcmpClient;
  StatusRefresh refresh_;
};
