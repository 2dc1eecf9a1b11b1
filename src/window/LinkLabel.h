// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label that stands for an address and is clicked like a link: blue,
// underlined, the hand cursor, reachable with Tab and pressed with Enter or
// Space as well as with the mouse.

#include <QLabel>

class LinkLabel : public QLabel {
  Q_OBJECT

public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
  void clicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool pressed_ = false;
};
