#pragma once
// The about box: program and version, author and translator with their web
// and mail addresses. Its texts are German in every language.
//
// A click on the box or on one of its plain texts closes it; a click on an
// address hands the address to the desktop (mail addresses as "mailto:")
// and leaves the box open.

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

  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  LinkLabel* Label4;
  LinkLabel* Label5;
  QLabel* Label6;
  LinkLabel* Label7;
  LinkLabel* Label8;
  QLabel* Label3;
};
