// FIRST CUT: storage, texts and model plumbing. Selection rules, the deferred
// selection and sorting are completed with the list's own work.
#include "computer_list.h"

#include "errors.h"
#include "text_codec.h"

// Holds the computer entries and presents them to Qt views as a flat table, together with a row
// selection it owns. Edits to rows are wrapped in Qt's begin/end calls or followed by dataChanged,
// which keeps views and the selection in step with the entries. Selection, focus and data changes
// all end in the one Changed signal. When entries arrive or focus comes in and nothing is
// selected, a request for row 0 is queued and carried out later by the event loop.
ComputerList::ComputerList(QObject* parent)
    : QAbstractTableModel(parent), selection_(new QItemSelectionModel(this, this)) {
  connect(selection_, &QItemSelectionModel::selectionChanged, this, &ComputerList::Changed);
  connect(selection_, &QItemSelectionModel::currentChanged, this, &ComputerList::Changed);
  connect(this, &QAbstractItemModel::dataChanged, this, &ComputerList::Changed);
}

bool ComputerList::AddEntry(const QByteArray& host, const QByteArray& description, const QByteArray& mac) {
  if (host.isEmpty() || description.isEmpty() || mac.isEmpty()) return false;
  Append(ComputerEntry{host, {description, mac, QByteArray(" ")}, CheckedMark::Unset});
  return true;
}

static void ThrowIndexError(int k) {
  throw KelvanoError("Der Index der Liste überschreitet das Maximum (" + std::to_string(k) + ")");
}

QByteArray ComputerList::SubItem(int position, int k) const {
  const auto& items = entries_.at(position).subItems;
  // Checked before at(), which does not throw on a bad index. `position` gets no such check and
  // must be in range.
  if (k < 0 || k >= items.size()) ThrowIndexError(k);
  return items.at(k);
}

void ComputerList::SetSubItem(int position, int k, const QByteArray& text) {
  auto& items = entries_[position].subItems;
  if (k < 0 || k >= items.size()) ThrowIndexError(k);
  items[k] = text;
  // Column 0 shows the host, so sub-item k sits in column k + 1: the MAC, k = 1, is in column 2.
  emit dataChanged(index(position, k + 1), index(position, k + 1));
}

void ComputerList::Clear() {
  beginResetModel();
  entries_.clear();
  endResetModel();
}

void ComputerList::ReplaceEntries(QList<ComputerEntry> entries) {
  Clear();
  if (entries.isEmpty()) return;
  // The last row is inclusive, so three entries announce rows 0 to 2. The size must be read before
  // the move below.
  beginInsertRows({}, 0, static_cast<int>(entries.size()) - 1);
  entries_ = std::move(entries);
  endInsertRows();
  if (selection_->selectedRows().isEmpty()) QueueSelectionRequest(0);
}

void ComputerList::Append(ComputerEntry entry) {
  const int row = Count();
  beginInsertRows({}, row, row);
  entries_.append(std::move(entry));
  endInsertRows();
  // Only the first entry of an empty list asks to be selected; later ones leave the selection
  // alone.
  if (Count() == 1 && SelectedCount() == 0) QueueSelectionRequest(0);
}

bool ComputerList::IsChecked(int position) const {
  switch (entries_.at(position).mark) {
    case CheckedMark::Checked: return true;
    case CheckedMark::Unchecked: return false;
    case CheckedMark::Unset: return !checkboxes_;
  }
  return false;
}

void ComputerList::SetChecked(int position, bool checked) {
  entries_[position].mark = checked ? CheckedMark::Checked : CheckedMark::Unchecked;
  emit dataChanged(index(position, 0), index(position, 0), {Qt::CheckStateRole});
}

void ComputerList::SetCheckboxes(bool shown) {
  checkboxes_ = shown;
  // Unset marks report differently once the boxes show or hide, so every row is announced.
  if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
}

int ComputerList::SelectedCount() const { return static_cast<int>(selection_->selectedRows().size()); }

int ComputerList::FirstSelected() const {
  for (int i = 0; i < Count(); ++i)
    if (IsSelected(i)) return i;
  return -1;
}

bool ComputerList::IsSelected(int position) const { return selection_->isRowSelected(position, {}); }

void ComputerList::DeleteSelectedEntries() {
  // Backwards, so a removal shifts only rows already visited. With 1 and 2 selected, going upwards
  // would skip the old row 2 after it slid to 1.
  for (int i = Count() - 1; i >= 0; --i) {
    if (!IsSelected(i)) continue;
    beginRemoveRows({}, i, i);
    entries_.removeAt(i);
    endRemoveRows();
  }
}

void ComputerList::ClearSelection() { selection_->clearSelection(); }

void ComputerList::FocusEntered() {
  if (Count() > 0 && SelectedCount() == 0) QueueSelectionRequest(0);
}

void ComputerList::SetColumnCaptions(const std::array<QString, kColumnCount>& captions) {
  captions_ = captions;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int ComputerList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int ComputerList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ComputerList::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const auto& entry = entries_.at(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (index.column() == 0) return TextCodec::System().Decode(entry.caption);
    const int k = index.column() - 1;
    // An entry with only a description has k = 1 for the MAC column, and 1 < 1 fails, so the cell
    // stays empty.
    return k < entry.subItems.size() ? TextCodec::System().Decode(entry.subItems.at(k)) : QString();
  }
  if (role == Qt::CheckStateRole && index.column() == 0 && checkboxes_)
    return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant ComputerList::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
    return captions_.at(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ComputerList::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (checkboxes_ && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ComputerList::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !checkboxes_ || index.column() != 0) return false;
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

void ComputerList::QueueSelectionRequest(int position) {
  // A persistent index follows its row if others are inserted or removed before the queued call
  // runs, and turns invalid if the row goes.
  QPersistentModelIndex entry(index(position, 0));
  QMetaObject::invokeMethod(this, [this, entry] { CarryOutSelectionRequest(entry); }, Qt::QueuedConnection);
}

void ComputerList::CarryOutSelectionRequest(const QPersistentModelIndex& entry) {
  if (!entry.isValid()) return;
  // Select without Clear adds this row to whatever was selected in the meantime, and makes it the
  // current one.
  selection_->setCurrentIndex(entry, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ComputerList::SortByColumn(int) {}  // PLACEHOLDER until sorting lands
