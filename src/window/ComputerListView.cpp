// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ComputerListView.h"

#include "list/model/clipboard_text.h"
#include "list/model/computer_list.h"
#include "list/texts/runtime_errors.h"
#include "window/ErrorGuard.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <iterator>
#include <utility>

namespace {

// The list selects its first entry when the focus arrives through the
// toolkit's focus operation, the one keyboard navigation between controls
// uses. A mouse click selects by itself, and the focus coming back from a
// menu or a popup is no navigation, so those reasons are left out.
bool IsFocusOperation(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
      return true;
    default:
      return false;
  }
}

// Ctrl+C, whatever Shift and Alt are doing.
bool IsCopyKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_C && event->modifiers().testFlag(Qt::ControlModifier);
}

// Every click on a header counts, also the second of a quick pair that the
// toolkit delivers as a double click (then without a click of its own): two
// quick clicks sort one way and back, as two slow ones do.
class ListHeader : public QHeaderView {
public:
  explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QHeaderView::sectionDoubleClicked, this, [this](int section) { secondClick_ = section; });
    connect(this, &QHeaderView::sectionClicked, this, [this] { clickReported_ = true; });
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    secondClick_ = -1;
    QHeaderView::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    const int second = std::exchange(secondClick_, -1);
    clickReported_ = false;
    QHeaderView::mouseReleaseEvent(event);
    if (second >= 0 && !clickReported_ && sectionsClickable() &&
        logicalIndexAt(event->position().toPoint()) == second)
      emit sectionClicked(second);
  }

private:
  int secondClick_ = -1;
  bool clickReported_ = false;
};

}  // namespace

ComputerListView::ComputerListView(QWidget* parent) : QTreeView(parent) {
  setHeader(new ListHeader(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The list sorts itself; the view's own sorting would reorder behind its back.
  setSortingEnabled(false);
  header()->setSortIndicatorShown(false);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (list_) list_->SortByColumn(column);
  });
  HideInactiveSelection();
}

ComputerListView::ComputerListView(ComputerList& list, QWidget* parent) : ComputerListView(parent) {
  SetList(list);
}

void ComputerListView::SetList(ComputerList& list) {
  list_ = &list;
  setModel(&list);
  setSelectionModel(list.selectionModel());
  ApplyColumnWidths();
  // Reading a list file resets the model, which resets the header's sections.
  connect(&list, &QAbstractItemModel::modelReset, this, &ComputerListView::ApplyColumnWidths);
}

void ComputerListView::ApplyColumnWidths() {
  for (int column = 0; column < static_cast<int>(std::size(kColumnWidths)); ++column)
    setColumnWidth(column, kColumnWidths[column]);
}

// The selection is highlighted only while the list has the input focus.
void ComputerListView::HideInactiveSelection() {
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
  setPalette(p);
}

void ComputerListView::CopyToClipboard() {
  if (!list_) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw ClipboardError();
  clipboard->setText(ClipboardText(*list_));
}

void ComputerListView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  if (list_ && IsFocusOperation(event->reason())) list_->FocusEntered();
}

// The copy happens when C is released with Ctrl still held. The press is
// taken here so that the view's own Ctrl+C (copying one cell) never runs.
void ComputerListView::keyPressEvent(QKeyEvent* event) {
  if (IsCopyKey(event)) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ComputerListView::keyReleaseEvent(QKeyEvent* event) {
  if (IsCopyKey(event) && !event->isAutoRepeat()) {
    event->accept();
    RunGuarded(this, [this] { CopyToClipboard(); });
    return;
  }
  QTreeView::keyReleaseEvent(event);
}
