// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ImageList1.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <optional>
#include <vector>

namespace {

using Drawing = std::function<void(QPainter&)>;

// Draws on a 16 x 16 grid, scaled to each size the icon offers.
QIcon Draw(const Drawing& drawing, const std::vector<int>& sizes) {
  QIcon icon;
  for (int size : sizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    drawing(painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// An icon whose pixmaps are drawn the first time anything looks at it, not
// when it is made. At start no menu is open and, under most platforms,
// nobody asks for the window icon, and drawing every image at once took a
// good part of the start. Once drawn it is the icon Draw makes.
class DrawnIconEngine final : public QIconEngine {
public:
  DrawnIconEngine(Drawing drawing, std::initializer_list<int> sizes) : drawing_(std::move(drawing)), sizes_(sizes) {}

  QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
  QString key() const override { return QStringLiteral("KelvanoDrawnIcon"); }
  bool isNull() override { return false; }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // The caller has applied any device pixel ratio already.
    return Drawn().pixmap(size, 1.0, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().actualSize(size, mode, state);
  }
  // Known without drawing: the sizes Draw makes, for the normal mode only.
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    QList<QSize> sizes;
    if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
    for (int size : sizes_) sizes.append(QSize(size, size));
    return sizes;
  }

private:
  const QIcon& Drawn() {
    if (!drawn_) drawn_ = Draw(drawing_, sizes_);
    return *drawn_;
  }

  Drawing drawing_;
  std::vector<int> sizes_;
  std::optional<QIcon> drawn_;
};

QIcon DrawLater(Drawing drawing, std::initializer_list<int> sizes = {16, 32, 48}) {
  return QIcon(new DrawnIconEngine(std::move(drawing), sizes));
}

QPen Pen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Exit(QPainter& p) {
  // A door, and an arrow leaving through it.
  p.setPen(Pen(QColor(0x5a, 0x3a, 0x1e), 1));
  p.setBrush(QColor(0xb0, 0x7a, 0x45));
  p.drawRect(QRectF(2.5, 1.5, 7, 13));
  p.setBrush(QColor(0x5a, 0x3a, 0x1e));
  p.drawEllipse(QPointF(8, 8.5), 0.7, 0.7);
  p.setPen(Pen(QColor(0x1f, 0x8a, 0x2e), 2));
  p.drawLine(QPointF(8, 8), QPointF(14, 8));
  p.drawLine(QPointF(11.5, 5.5), QPointF(14, 8));
  p.drawLine(QPointF(11.5, 10.5), QPointF(14, 8));
}

void About(QPainter& p) {
  p.setPen(Pen(QColor(0x1c, 0x4f, 0x9c), 1));
  p.setBrush(QColor(0x3a, 0x7b, 0xd5));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 4.8), 1.2, 1.2);
  p.drawRect(QRectF(7, 7, 2, 5.5));
}

void NewEntry(QPainter& p) {
  // A sheet with a green plus.
  p.setPen(Pen(QColor(0x70, 0x70, 0x70), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 1.5, 9, 12));
  p.setPen(Pen(QColor(0xa0, 0xa0, 0xa0), 1));
  for (double y : {4.5, 6.5, 8.5}) p.drawLine(QPointF(4.5, y), QPointF(9.5, y));
  p.setPen(Pen(QColor(0x1f, 0x8a, 0x2e), 2.2));
  p.drawLine(QPointF(12, 8.5), QPointF(12, 14.5));
  p.drawLine(QPointF(9, 11.5), QPointF(15, 11.5));
}

void DeleteEntry(QPainter& p) {
  p.setPen(Pen(QColor(0xc8, 0x1e, 0x1e), 2.6));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void Refresh(QPainter& p) {
  // A circular arrow.
  p.setPen(Pen(QColor(0x1c, 0x6e, 0xb8), 2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 290 * 16);
  QPainterPath head;
  head.moveTo(7.2, 0.8);
  head.lineTo(10.6, 3.2);
  head.lineTo(7.0, 5.6);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1c, 0x6e, 0xb8));
  p.drawPath(head);
}

void Search(QPainter& p) {
  // A magnifying glass over a small screen: computers looked for.
  p.setPen(Pen(QColor(0x50, 0x50, 0x58), 0.8));
  p.setBrush(QColor(0x12, 0x3a, 0x6b));
  p.drawRect(QRectF(3.5, 4, 6, 4.2));
  p.setPen(Pen(QColor(0x4a, 0x32, 0x1a), 2.4));
  p.drawLine(QPointF(10.6, 10.6), QPointF(14.6, 14.6));
  p.setPen(Pen(QColor(0x30, 0x30, 0x30), 1.3));
  p.setBrush(QColor(0xa8, 0xd8, 0xff, 0x70));
  p.drawEllipse(QPointF(6.5, 6.2), 5, 5);
}

// Flags fill a 16 x 11 field in the middle of the square.
constexpr QRectF kFlag(0, 2.5, 16, 11);

void FlagFrame(QPainter& p) {
  p.setPen(Pen(QColor(0x40, 0x40, 0x40), 0.6));
  p.setBrush(Qt::NoBrush);
  p.drawRect(kFlag.adjusted(0.3, 0.3, -0.3, -0.3));
}

void GermanFlag(QPainter& p) {
  const double band = kFlag.height() / 3;
  const QColor colours[] = {Qt::black, QColor(0xdd, 0x00, 0x00), QColor(0xff, 0xce, 0x00)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(colours[i]);
    p.drawRect(QRectF(kFlag.left(), kFlag.top() + i * band, kFlag.width(), band));
  }
  FlagFrame(p);
}

void EnglishFlag(QPainter& p) {
  // The Union flag, simplified for 16 pixels: blue field, white and red
  // saltires, white and red cross.
  const QColor blue(0x01, 0x21, 0x69), red(0xc8, 0x10, 0x2e);
  p.save();
  p.setClipRect(kFlag);
  p.fillRect(kFlag, blue);
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(kFlag.topLeft(), kFlag.bottomRight());
  p.drawLine(kFlag.bottomLeft(), kFlag.topRight());
  p.setPen(QPen(red, 1));
  p.drawLine(kFlag.topLeft(), kFlag.bottomRight());
  p.drawLine(kFlag.bottomLeft(), kFlag.topRight());
  const QPointF c = kFlag.center();
  p.fillRect(QRectF(c.x() - 2.5, kFlag.top(), 5, kFlag.height()), Qt::white);
  p.fillRect(QRectF(kFlag.left(), c.y() - 2.5, kFlag.width(), 5), Qt::white);
  p.fillRect(QRectF(c.x() - 1.5, kFlag.top(), 3, kFlag.height()), red);
  p.fillRect(QRectF(kFlag.left(), c.y() - 1.5, kFlag.width(), 3), red);
  p.restore();
  FlagFrame(p);
}

void PolishFlag(QPainter& p) {
  const double half = kFlag.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(kFlag.left(), kFlag.top(), kFlag.width(), half));
  p.setBrush(QColor(0xdc, 0x14, 0x3c));
  p.drawRect(QRectF(kFlag.left(), kFlag.top() + half, kFlag.width(), half));
  FlagFrame(p);
}

}  // namespace

void DrawProgramIcon(QPainter& p) {
  // A monitor on its foot, the power sign on the screen.
  p.setPen(Pen(QColor(0x30, 0x30, 0x30), 0.8));
  p.setBrush(QColor(0x50, 0x50, 0x58));
  p.drawRoundedRect(QRectF(0.8, 1.2, 14.4, 10.4), 1.2, 1.2);
  p.setBrush(QColor(0x12, 0x3a, 0x6b));
  p.drawRect(QRectF(2.2, 2.6, 11.6, 7.6));
  p.setBrush(QColor(0x50, 0x50, 0x58));
  p.drawRect(QRectF(6.5, 11.6, 3, 2));
  p.drawRoundedRect(QRectF(4, 13.4, 8, 1.8), 0.6, 0.6);
  const QColor green(0x4c, 0xd9, 0x64);
  p.setPen(Pen(green, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(5.5, 3.9, 5, 5), 125 * 16, 290 * 16);
  p.drawLine(QPointF(8, 3.4), QPointF(8, 6.2));
}

// Drawn once per process, when first shown, and shared by every window that
// shows them.
QIcon MenuImageIcon(int index) {
  static const Drawing drawings[kMenuImageCount] = {Exit,       About,       NewEntry,   DeleteEntry, Refresh,
                                                    GermanFlag, EnglishFlag, PolishFlag, Search};
  static QIcon images[kMenuImageCount];
  if (index < 0 || index >= kMenuImageCount) return {};
  if (images[index].isNull()) images[index] = DrawLater(drawings[index]);
  return images[index];
}

QIcon ProgramIcon() {
  static QIcon icon;
  if (icon.isNull()) icon = DrawLater(DrawProgramIcon, {16, 32, 48, 64, 128});
  return icon;
}
