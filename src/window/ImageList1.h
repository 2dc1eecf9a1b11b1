// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small images of the menus and the program's icon, drawn by the
// program itself on a 16 x 16 grid (and scaled for larger sizes).

#include <QIcon>

class QPainter;

// Positions in the menus' image list.
enum MenuImage : int {
  kImageExit = 0,
  kImageAbout = 1,
  kImageNewEntry = 2,
  kImageDeleteEntry = 3,
  kImageRefresh = 4,
  kImageGermanFlag = 5,
  kImageEnglishFlag = 6,
  kImagePolishFlag = 7,
  kImageSearch = 8,  // finding computers on the network
};
inline constexpr int kMenuImageCount = 9;

// Image `index` of the list; an empty icon for an index outside it.
QIcon MenuImageIcon(int index);

// The program's icon: a monitor with the power sign.
QIcon ProgramIcon();

// The same picture on the 16 x 16 grid of `painter`, which may be scaled:
// the installed icons (PNG sizes and SVG) are drawn by this too.
void DrawProgramIcon(QPainter& painter);
