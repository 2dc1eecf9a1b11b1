// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's `ListView`: a report-style view of the computer list.
//
// The list keeps its own order, selection and sort state; this view only
// shows them and hands the user's list gestures to it:
//  - the input focus arriving by keyboard navigation, a shortcut or the
//    window's activation (not by a click or a closing menu)
//                                                    -> ComputerList::FocusEntered
//  - a click on a column header, also the second of a quick pair
//                                                    -> ComputerList::SortByColumn
//  - C released while Ctrl is held (Shift or Alt may be held too)
//                                                    -> CopyToClipboard
// The view never sorts by itself and shows no sort indicator.

#include <QTreeView>

class ComputerList;

class ComputerListView : public QTreeView {
  Q_OBJECT

public:
  // Widths of the columns host, description, MAC and status, in pixels.
  static constexpr int kColumnWidths[] = {100, 120, 130, 70};

  explicit ComputerListView(QWidget* parent = nullptr);
  ComputerListView(ComputerList& list, QWidget* parent = nullptr);

  // Shows `list` with its own selection model (selection and focus live in
  // the list, not in the view).
  void SetList(ComputerList& list);
  ComputerList* List() const { return list_; }

  // Replaces the clipboard's text with the list as tab-separated text.
  // Throws KelvanoError "Zwischenablage kann nicht geöffnet werden" when the
  // application has no clipboard.
  void CopyToClipboard();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  void ApplyColumnWidths();
  void HideInactiveSelection();

  ComputerList* list_ = nullptr;
};
