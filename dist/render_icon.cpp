// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the installed icons of the program from the same picture the window
// shows: PNG files for the sizes desktops look for, and one SVG for every
// other size, laid out as a hicolor icon theme folder:
//
//   render_icon <output-folder> <icon-name> <size>...
//     <output-folder>/<N>x<N>/apps/<icon-name>.png   for each size N
//     <output-folder>/scalable/apps/<icon-name>.svg
#include "window/ImageList1.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kGrid = 16;  // the picture's own size

bool WritePng(const QString& folder, const QString& name, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(double(size) / kGrid, double(size) / kGrid);
  DrawProgramIcon(painter);
  painter.end();
  const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
  return QDir().mkpath(apps) && image.save(apps + '/' + name + ".png");
}

bool WriteSvg(const QString& folder, const QString& name) {
  const QString apps = folder + "/scalable/apps";
  if (!QDir().mkpath(apps)) return false;
  QSvgGenerator svg;
  svg.setFileName(apps + '/' + name + ".svg");
  svg.setTitle(QStringLiteral("Kelvano"));
  svg.setSize(QSize(kGrid, kGrid));
  svg.setViewBox(QRect(0, 0, kGrid, kGrid));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setRenderHint(QPainter::Antialiasing);
  DrawProgramIcon(painter);
  return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: render_icon <output-folder> <icon-name> <size>...\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
    if (!isNumber || size < 1 || size > 1024) {
      std::fprintf(stderr, "render_icon: not an icon size: %s\n", argv[i]);
      return 2;
    }
    if (!WritePng(folder, name, size)) {
      std::fprintf(stderr, "render_icon: cannot write the %dx%d icon into %s\n", size, size, argv[1]);
      return 1;
    }
  }
  if (!WriteSvg(folder, name)) {
    std::fprintf(stderr, "render_icon: cannot write the SVG icon into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
