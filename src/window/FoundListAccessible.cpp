// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FoundListAccessible.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace {

// Presents one tree view, picked by its object name, to assistive technology as a table of header
// and item cells. A factory hooked into Qt builds the table; the table makes cells on demand,
// registers them with Qt and remembers their ids by child number. Cells hold no copy of the data:
// they read the view and its model when asked. In the other direction, model signals make the
// table report changed ticks, and drop its remembered cells when rows come, go or are reordered.
constexpr char kFoundListName[] = "ListViewFound";

QAccessibleInterface* ViewInterface(QTreeView* view) { return view ? QAccessible::queryAccessibleInterface(view) : nullptr; }

// A column's header cell.
class HeaderCell : public QAccessibleInterface {
public:
  HeaderCell(QTreeView* view, int column) : view_(view), column_(column) {}

  // The QPointer turns null when the view is destroyed, so a cell that a client still holds
  // reports itself invalid instead of reaching into a dead view.
  bool isValid() const override { return view_ && view_->model() && column_ < view_->model()->columnCount(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return ViewInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    return view_->model()->headerData(column_, Qt::Horizontal).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QHeaderView* header = view_->header();
    // The section's position already includes horizontal scrolling and is relative to the header's
    // viewport, hence the mapping through that viewport below.
    const QRect section(header->sectionViewportPosition(column_), 0, header->sectionSize(column_), header->height());
    return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
  }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invalid = !isValid();
    state.invisible = !view_ || view_->header()->isHidden();
    return state;
  }

  int Column() const { return column_; }

private:
  QPointer<QTreeView> view_;
  int column_;
};

// A cell of a found computer; the name cell of a new one is its check box.
class ItemCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
  ItemCell(QTreeView* view, const QModelIndex& index) : view_(view), index_(index) {}

  bool isValid() const override { return view_ && index_.isValid(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return ViewInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    return index_.data(Qt::AccessibleTextRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect cell = view_->visualRect(index_);
    // An index the view does not lay out gives a null rectangle. It is returned as it is, since
    // mapping it would turn it into a plausible place on the screen.
    return cell.isNull() ? QRect() : QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::Role role() const override { return Checkable() ? QAccessible::CheckBox : QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.selected = isSelected();
    // Both halves are needed: the view keeps its current index while another control has the
    // keyboard, and then no cell may claim the focus.
    state.focused = view_->hasFocus() && view_->currentIndex() == index_;
    state.offscreen = !view_->visualRect(index_).intersects(view_->viewport()->rect());
    if (Checkable()) {
      state.checkable = true;
      state.checked = Checked();
    }
    return state;
  }
  // Each interface is a separate base class at its own offset in the object. The static_cast
  // adjusts the pointer before it becomes void*; returning plain `this` would hand the caller the
  // wrong base.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface
  bool isSelected() const override { return isValid() && view_->selectionModel()->isSelected(index_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    const QAccessibleInterface* table = parent();
    // The table's first children are the headers, one for each column, so the column number is
    // also the header's child number. Going through the table yields its registered cell rather
    // than a second one.
    QAccessibleInterface* header = table ? table->child(index_.column()) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return index_.column(); }
  int rowIndex() const override { return index_.row(); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // QAccessibleActionInterface: Toggle ticks or unticks a check box.
  QStringList actionNames() const override { return Checkable() ? QStringList{toggleAction()} : QStringList{}; }
  void doAction(const QString& name) override {
    if (name != toggleAction() || !Checkable()) return;
    // The tick goes through the model, not into the cell: state() reads it back from there, and
    // the model's dataChanged is what leads to TellChecks.
    view_->model()->setData(index_, Checked() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return name == toggleAction() && Checkable() ? QStringList{QStringLiteral("Space")} : QStringList{};
  }

  bool Checkable() const { return isValid() && (index_.flags() & Qt::ItemIsUserCheckable); }
  // A partly checked item counts as unchecked here, so Toggle would tick it. An item without a
  // check state yields 0, which is Qt::Unchecked.
  bool Checked() const { return index_.data(Qt::CheckStateRole).toInt() == Qt::Checked; }
  const QPersistentModelIndex& Index() const { return index_; }

private:
  QPointer<QTreeView> view_;
  // Follows its item when rows are inserted or removed above it, and becomes invalid when the
  // item's own row goes, which isValid() then reports.
  QPersistentModelIndex index_;
};

// Children are numbered row by row with the headers as an extra first row. With 2 columns,
// children 0 and 1 are headers, and the cell at row 0, column 1 is child (0 + 1) * 2 + 1 = 3; back
// again, 3 / 2 - 1 = 0 and 3 % 2 = 1. child(), indexOfChild() and cellAt() must keep to the same
// numbering.
class FoundList : public QAccessibleWidget, public QAccessibleTableInterface {
public:
  explicit FoundList(QTreeView* view) : QAccessibleWidget(view, QAccessible::Table) {
    // A tick is told as the cell's change of state; rows that come or go
    // make new cells.
    QAbstractItemModel* model = view->model();
    // The signals are taken from the model the view has at this moment, so the model must be set
    // before the view's interface is first asked for.
    QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                     [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                       if (roles.contains(Qt::CheckStateRole)) TellChecks(first.row(), last.row());
                     });
    // Cells are remembered by position, but their indexes follow the items. After an insertion at
    // the top, the number of the first row would still lead to the cell that now belongs to the
    // second, so the whole store is dropped.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [this] { ForgetCells(); });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, [this] { ForgetCells(); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, [this] { ForgetCells(); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, [this] { ForgetCells(); });
  }
  // The cells belong to Qt's registry once registered, so they are deleted there by id.
  ~FoundList() override { ForgetCells(); }
  FoundList(const FoundList&) = delete;
  FoundList& operator=(const FoundList&) = delete;

  int childCount() const override { return (Rows() + 1) * Columns(); }
  QAccessibleInterface* child(int index) const override {
    // Without columns childCount() is 0, so this check also keeps the division by `columns` below
    // from dividing by zero.
    if (index < 0 || index >= childCount()) return nullptr;
    if (const auto known = cells_.constFind(index); known != cells_.constEnd()) {
      // The registry may no longer know a remembered id. A new cell is then made, and its id
      // replaces the old one under the same number.
      if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*known)) return cell;
    }
    const int columns = Columns();
    QAccessibleInterface* cell = nullptr;
    if (index < columns)
      cell = new HeaderCell(View(), index);
    else
      cell = new ItemCell(View(), View()->model()->index(index / columns - 1, index % columns));
    cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* header = dynamic_cast<const HeaderCell*>(child)) return header->Column();
    // A cell whose row has been removed has no place in the table any more and gets -1.
    if (const auto* cell = dynamic_cast<const ItemCell*>(child); cell && cell->isValid())
      return (cell->Index().row() + 1) * Columns() + cell->Index().column();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View()->currentIndex();
    return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    // The column needs its own check: with 2 columns, row 0 and column 2 would make child 4, which
    // is the first cell of row 1.
    if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) return nullptr;
    return child((row + 1) * Columns() + column);
  }
  int selectedCellCount() const override { return selectedRowCount() * Columns(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
      for (int column = 0; column < Columns(); ++column) cells.append(cellAt(row, column));
    return cells;
  }
  QString columnDescription(int column) const override {
    return View()->model()->headerData(column, Qt::Horizontal).toString();
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return Columns(); }
  int rowCount() const override { return Rows(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    // The selection model counts a row here when all its columns are selected. It lists rows in
    // the order of its selection ranges, hence the sort.
    for (const QModelIndex& index : View()->selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return View()->selectionModel()->isRowSelected(row, {}); }
  bool selectRow(int row) override { return SelectRow(row, QItemSelectionModel::ClearAndSelect); }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override { return SelectRow(row, QItemSelectionModel::Deselect); }
  bool unselectColumn(int) override { return false; }
  // Rows that come or go are handled on the model's own signals.
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
  QTreeView* View() const { return static_cast<QTreeView*>(widget()); }
  int Rows() const { return View()->model() ? View()->model()->rowCount() : 0; }
  int Columns() const { return View()->model() ? View()->model()->columnCount() : 0; }

  bool SelectRow(int row, QItemSelectionModel::SelectionFlags how) {
    if (row < 0 || row >= Rows()) return false;
    // The index names the first column; the Rows flag widens it to the whole row. ClearAndSelect
    // drops the other selected rows, while Deselect leaves them alone.
    View()->selectionModel()->select(View()->model()->index(row, 0), how | QItemSelectionModel::Rows);
    return true;
  }

  void TellChecks(int first, int last) const {
    // The range comes from the model's signal and is clipped to the rows that exist now.
    for (int row = std::max(first, 0); row <= last && row < Rows(); ++row) {
      // cellAt() numbers its cells past the header row, where child() makes nothing but ItemCells,
      // so the static_cast holds.
      auto* cell = static_cast<ItemCell*>(cellAt(row, 0));
      if (!cell || !cell->Checkable()) continue;
      QAccessible::State changed;
      // In this event the bits name what changed, not the new value: `checked` is set for an
      // untick too, and the listener asks the cell's state() for the result.
      changed.checked = true;
      QAccessibleStateChangeEvent event(cell, changed);
      QAccessible::updateAccessibility(&event);
    }
  }

  // Deletes the cell objects themselves, so a cell pointer obtained earlier must not be used after
  // this call. The next child() call builds cells anew.
  void ForgetCells() const {
    for (const QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
  }

  // Child number to registry id; mutable because the const child() fills it on demand.
  mutable QHash<int, QAccessible::Id> cells_;
};

QAccessibleInterface* FoundListFactory(const QString& className, QObject* object) {
  // Qt tries a widget's class name and then those of its base classes, so a subclass of QTreeView
  // arrives here under this name as well. Returning null leaves other views to Qt's own
  // interfaces.
  if (className != QLatin1String("QTreeView") || !object || object->objectName() != QLatin1String(kFoundListName))
    return nullptr;
  return new FoundList(static_cast<QTreeView*>(object));
}

}  // namespace

void InstallFoundListAccessibility() {
  // The static's initialiser runs once, so further calls install nothing more.
  static const bool installed = [] {
    QAccessible::installFactory(FoundListFactory);
    return true;
  }();
  (void)installed;
}
