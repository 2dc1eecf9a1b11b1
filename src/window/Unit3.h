// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box: program and version, author and translator with their web
// and mail addresses. Its texts are German in every language.
//
// A click on the box or on one of its plain texts closes it; a click on an
// address hands the address to the desktop (mail addresses as "mailto:")
// and leaves the box open.
//
// Names. Each documented name stays searchable, as a part's objectName or
// as a public entry point; the members behind the parts carry their roles:
//
//   TFormInfo, FormInfo         this box: the class, and its objectName
//   Image1                      icon_, the program's icon
//   Label1                      titleLabel_, program and version
//   Label2, Label4, Label5      authorLabel_, authorWebLink_, authorMailLink_
//   Label6, Label7, Label8      translatorLabel_, translatorWebLink_, translatorMailLink_
//   Label3                      freewareLabel_
//   FormClick, Label4Click ...  the click handlers, public and named as documented

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class LinkLabel;

class TFormInfo : public QDialog {
  Q_OBJECT

public:
  // Hands an address to the desktop; the result is not looked at.
  using UrlOpener = std::function<void(const QUrl&)>;

  explicit TFormInfo(QWidget* parent = nullptr);

  // Replaces the desktop's opener (tests record the addresses instead).
  void SetUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

  void FormClick();
  void Label4Click();
  void Label5Click();
  void Label7Click();
  void Label8Click();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void OpenAddress(const QString& address);

  UrlOpener openUrl_;
  bool pressed_ = false;

  QLabel* icon_;
  QLabel* titleLabel_;
  QLabel* authorLabel_;
  LinkLabel* authorWebLink_;
  LinkLabel* authorMailLink_;
  QLabel* translatorLabel_;
  LinkLabel* translatorWebLink_;
  LinkLabel* translatorMailLink_;
  QLabel* freewareLabel_;
};
