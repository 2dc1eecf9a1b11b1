// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/computer_list.h"

#include "list/model/list_sort.h"
#include "list/texts/runtime_errors.h"
#include "list/texts/text_codec.h"

#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

namespace {


// The selected rows as [first, last] pairs, sorted and merged.
std::vector<std::pair<int, int>> SelectedRuns(const QItemSelection& selection) {
  std::vector<std::pair<int, int>> runs;
  for (const QItemSelectionRange& range : selection)
    if (range.isValid()) runs.emplace_back(range.top(), range.bottom());
  // In order of their first row, a run can only touch or overlap the last merged one, so one pass
  // is enough.
  std::sort(runs.begin(), runs.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& run : runs) {
    // The + 1 also joins runs that merely touch: (0,2) and (3,5) become (0,5). The maximum keeps
    // the longer end when one run lies inside another, as (1,2) in (0,5). Each selected row is
    // thus in exactly one run, which the counting and the deletion rely on.
    if (!merged.empty() && run.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, run.second);
    else
      merged.push_back(run);
  }
  return merged;
}

}  // namespace

ComputerList::ComputerList(QObject* parent)
    : QAbstractTableModel(parent), selection_(new QItemSelectionModel(this, this)) {
  // Selection and focus moves count as changes of the list too, so methods that only touch the
  // selection model need no NoteChange of their own.
  connect(selection_, &QItemSelectionModel::selectionChanged, this, &ComputerList::NoteChange);
  connect(selection_, &QItemSelectionModel::currentChanged, this, &ComputerList::NoteChange);
}

// --- Change reporting ---------------------------------------------------------

void ComputerList::NoteChange() {
  // Inside a batch the change is only remembered; the EndChanges that closes the outermost batch
  // then emits one Changed for all of them.
  if (changeBatchDepth_ > 0)
    changePending_ = true;
  else
    emit Changed();
}

void ComputerList::EndChanges() {
  if (--changeBatchDepth_ > 0 || !changePending_) return;
  // Cleared before the signal, so that a change made by a receiver is noted and reported afresh.
  changePending_ = false;
  emit Changed();
}

// --- Entries and their texts ------------------------------------------------

void ComputerList::CheckPosition(int position) const {
  if (position < 0 || position >= Count()) throw ListIndexError(position);
}

const ComputerEntry& ComputerList::Entry(int position) const {
  CheckPosition(position);
  return entries_.at(position);
}

bool ComputerList::AddEntry(const QByteArray& host, const QByteArray& description, const QByteArray& mac) {
  // One empty text refuses the whole entry and leaves the list as it was.
  if (host.isEmpty() || description.isEmpty() || mac.isEmpty()) return false;
  Append(ComputerEntry(host, {description, mac, kNewEntryStatus}));
  return true;
}

bool AddTypedEntry(ComputerList& list, const QString& host, const QString& description, const QString& mac) {
  const TextCodec& codec = TextCodec::System();
  return list.AddEntry(codec.Encode(host), codec.Encode(description), codec.Encode(mac));
}

QByteArray ComputerList::SubItem(int position, int k) const {
  const ComputerEntry& entry = Entry(position);
  if (k < 0 || k >= entry.SubItemCount()) throw ListIndexError(k);
  return entry.SubItem(k).toByteArray();
}

void ComputerList::SetSubItem(int position, int k, QByteArrayView text) {
  const ComputerEntry& entry = Entry(position);
  if (k < 0 || k >= entry.SubItemCount()) throw ListIndexError(k);
  // A status set as text is no longer the probe's. The finding goes even when the text stays the
  // same, otherwise SetStatusWords would later overwrite this text.
  if (k == kSubItemStatus) entries_[position].SetFoundStatus(std::nullopt);
  if (entry.SubItem(k) == text) return;
  BeginChanges();
  entries_[position].SetSubItem(k, text);
  const int column = k + 1;
  // Sub-item k shows in column k + 1. One beyond the last column is stored and reported as a
  // change, but no cell needs repainting.
  if (column < kColumnCount) emit dataChanged(index(position, column), index(position, column));
  NoteChange();
  EndChanges();
}

bool ComputerList::SetStatus(int position, Reach reach, std::uint32_t ms, SentAt sentAt) {
  const ComputerEntry& entry = Entry(position);
  // Checked before the finding is stored, so a finding recorded here belongs to an entry that has
  // a status text for SetStatusWords to rewrite.
  if (kSubItemStatus >= entry.SubItemCount()) throw ListIndexError(kSubItemStatus);
  // Answers may arrive out of order. If the stored finding was sent at time 5, a result sent at 3
  // is dropped with false; one sent at 5 or later replaces it.
  if (const auto found = entry.FoundStatus(); found && found->sentAt > sentAt) return false;
  const QByteArray text = TextCodec::System().Encode(StatusText(words_, reach, ms));
  // Stored even when the text turns out the same, since the send time must advance for the
  // comparison above.
  entries_[position].SetFoundStatus(ComputerEntry::Found{reach, ms, sentAt});
  if (entry.SubItem(kSubItemStatus) == text) return true;
  BeginChanges();
  entries_[position].SetSubItem(kSubItemStatus, text);
  const int column = kSubItemStatus + 1;
  emit dataChanged(index(position, column), index(position, column));
  NoteChange();
  EndChanges();
  return true;
}

void ComputerList::SetStatusWords(const StatusWords& words) {
  if (words == words_) return;
  words_ = words;
  const TextCodec& codec = TextCodec::System();
  // The first and last rows whose text changed. One signal covers the span between them: changes
  // in rows 2 and 7 announce rows 2 to 7, unchanged ones included, instead of one signal per row.
  int first = -1;
  int last = -1;
  for (int position = 0; position < Count(); ++position) {
    const auto found = entries_[position].FoundStatus();
    // Without a finding the text is all there is, so it keeps its old words.
    if (!found) continue;
    const QByteArray text = codec.Encode(StatusText(words_, found->reach, found->ms));
    if (entries_[position].SubItem(kSubItemStatus) == text) continue;
    entries_[position].SetSubItem(kSubItemStatus, text);
    if (first < 0) first = position;
    last = position;
  }
  if (first < 0) return;
  BeginChanges();
  const int column = kSubItemStatus + 1;
  emit dataChanged(index(first, column), index(last, column));
  NoteChange();
  EndChanges();
}

// --- Whole-list changes --------------------------------------------------------

void ComputerList::Clear() {
  BeginChanges();
  // A reset also empties the selection and drops pending selection requests:
  // their persistent indexes become invalid.
  beginResetModel();
  entries_.clear();
  endResetModel();
  NoteChange();
  EndChanges();
}

void ComputerList::ReplaceEntries(QList<ComputerEntry> entries) {
  BeginChanges();
  // Clear runs inside this batch and notes the change, so emptying and refilling the list end in
  // one Changed.
  Clear();
  if (!entries.isEmpty()) {
    // The last row is inclusive: 3 entries are rows 0 to 2. An empty list would give -1, hence the
    // test before it.
    beginInsertRows({}, 0, static_cast<int>(entries.size()) - 1);
    entries_ = std::move(entries);
    endInsertRows();
    // Appended one by one, the first entry would have found the emptied list
    // without a selection.
    QueueSelectionRequest(0);
  }
  EndChanges();
}

void ComputerList::Append(ComputerEntry entry) {
  BeginChanges();
  const int row = Count();
  beginInsertRows({}, row, row);
  entries_.append(std::move(entry));
  endInsertRows();
  // Only an entry that arrives in an empty list asks to be selected; later ones leave the
  // selection alone.
  if (Count() == 1 && SelectedCount() == 0) QueueSelectionRequest(0);
  NoteChange();
  EndChanges();
}

// --- Check boxes ------------------------------------------------------------------

bool ComputerList::IsChecked(int position) const { return ReportsChecked(Entry(position), checkboxes_); }

void ComputerList::SetChecked(int position, bool checked) {
  CheckPosition(position);
  BeginChanges();
  // The mark is never Unset after this, so the entry reports the same whether check boxes are
  // shown or hidden.
  entries_[position].SetMark(checked ? CheckedMark::Checked : CheckedMark::Unchecked);
  emit dataChanged(index(position, 0), index(position, 0), {Qt::CheckStateRole});
  NoteChange();
  EndChanges();
}

void ComputerList::SetCheckboxes(bool shown) {
  if (shown == checkboxes_) return;
  BeginChanges();
  checkboxes_ = shown;
  // The boxes appear or vanish in column 0 of the rows, and entries with an unset mark now report
  // the opposite. An empty list has no index to name here.
  if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
  NoteChange();
  EndChanges();
}

// --- Selection and focus ---------------------------------------------------------

int ComputerList::SelectedCount() const {
  int count = 0;
  // Both ends belong to the run, so (2,4) counts 3 rows.
  for (const auto& [first, last] : SelectedRuns(selection_->selection())) count += last - first + 1;
  return count;
}

int ComputerList::FirstSelected() const {
  const auto runs = SelectedRuns(selection_->selection());
  return runs.empty() ? -1 : runs.front().first;
}

bool ComputerList::IsSelected(int position) const {
  return position >= 0 && position < Count() && selection_->rowIntersectsSelection(position, {});
}

QList<int> ComputerList::SelectedPositions() const {
  QList<int> positions;
  for (const auto& [first, last] : SelectedRuns(selection_->selection()))
    for (int row = first; row <= last; ++row) positions.append(row);
  return positions;
}

void ComputerList::RemoveRows(int first, int count) {
  // The model's last row is inclusive. The entries must go between the begin and end calls, which
  // let the selection model and persistent indexes follow the removal.
  beginRemoveRows({}, first, first + count - 1);
  entries_.remove(first, count);
  endRemoveRows();
}

void ComputerList::DeleteSelectedEntries() {
  // A copy taken before the first removal, because each removal changes the selection it came
  // from.
  const auto runs = SelectedRuns(selection_->selection());
  if (runs.empty()) return;
  BeginChanges();
  if (runs.size() == 1 && runs.front().first == runs.front().second) {
    // The entry above takes over the selection: deleting row 3 selects row 2. Deleting row 0
    // selects the entry that moved up into row 0.
    const int p = runs.front().first;
    RemoveRows(p, 1);
    // Only the selection moves; the focus stays where the view put it.
    if (Count() > 0) selection_->select(index(p > 0 ? p - 1 : 0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  } else {
    // From the last run to the first, so the positions still to come stay
    // valid; one removal per run keeps the view's persistent indexes (focus,
    // pending requests) on the entries that survive.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) RemoveRows(run->first, run->second - run->first + 1);
    // After deleting several entries no neighbour is selected, unlike after a single one.
    if (selection_->hasSelection()) selection_->clearSelection();
  }
  NoteChange();
  EndChanges();
}

void ComputerList::ClearSelection() {
  // The change is noted through the selectionChanged connection; with nothing selected there is
  // none to report.
  BeginChanges();
  selection_->clearSelection();
  EndChanges();
}

void ComputerList::FocusEntered() {
  if (Count() > 0 && SelectedCount() == 0) QueueSelectionRequest(0);
}

// The deferred selection travels through the event queue so that whoever
// filled the list can still change the selection before it happens; it is
// carried out regardless, unless its entry has gone (the persistent index is
// then invalid).
void ComputerList::QueueSelectionRequest(int position) {
  pendingSelections_.append(QPersistentModelIndex(index(position, 0)));
  // Only the first request posts a call. Later ones join the list before it runs and are carried
  // out by that same call.
  if (pendingSelections_.size() == 1)
    QMetaObject::invokeMethod(this, &ComputerList::CarryOutSelectionRequests, Qt::QueuedConnection);
}

void ComputerList::CarryOutSelectionRequests() {
  // The list is emptied before the requests run, so a request queued meanwhile finds it empty and
  // posts a call of its own.
  for (const QPersistentModelIndex& entry : std::exchange(pendingSelections_, {})) CarryOutSelectionRequest(entry);
}

void ComputerList::CarryOutSelectionRequest(const QPersistentModelIndex& entry) {
  if (!entry.isValid()) return;
  BeginChanges();
  // This moves the focus and adds the row to the selection without clearing other rows. It can
  // raise both signals of the selection model; the batch turns them into one Changed.
  selection_->setCurrentIndex(entry, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EndChanges();
}

// --- Sorting ----------------------------------------------------------------------

void ComputerList::SortByColumn(int column) {
  if (column < 0 || column >= kColumnCount) return;
  // Sorting the same column again reverses it and forgets the column, so the directions alternate:
  // ascending, descending, ascending. Another column starts ascending.
  if (column == lastSortedColumn_) {
    lastSortedColumn_ = kNoColumn;
    sort(column, Qt::DescendingOrder);
  } else {
    lastSortedColumn_ = column;
    sort(column, Qt::AscendingOrder);
  }
}

void ComputerList::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumnCount) return;
  // oldPositions[i] is the present row of the entry that belongs in row i.
  const std::vector<int> oldPositions = SortedOrder(entries_, column, order, DecimalSeparatorOf(QLocale()));

  BeginChanges();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The inverse of oldPositions, needed to move the indexes: {2, 0, 1} gives {1, 2, 0}, so what
  // was in row 0 is now in row 1.
  std::vector<int> newPositionOf(oldPositions.size());
  QList<ComputerEntry> sorted;
  sorted.reserve(entries_.size());
  for (std::size_t i = 0; i < oldPositions.size(); ++i) {
    newPositionOf[oldPositions[i]] = static_cast<int>(i);
    // Moving out is possible because each old row occurs once in the order; a row listed twice
    // would come out empty the second time.
    sorted.append(std::move(entries_[oldPositions[i]]));
  }
  entries_ = std::move(sorted);

  // Selection, focus and pending requests are persistent indexes: move each
  // with its entry.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  // These indexes still carry the old rows, as the model has not been told of the new ones yet.
  // The column stays as it is.
  for (const QModelIndex& old : from) to.append(index(newPositionOf[old.row()], old.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  NoteChange();
  EndChanges();
}

// --- Column captions --------------------------------------------------------------

void ComputerList::SetColumnCaptions(const std::array<QString, kColumnCount>& captions) {
  captions_ = captions;
  // Only the header is announced; new captions do not count as a change of the list, so Changed is
  // not emitted.
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

// --- QAbstractTableModel ------------------------------------------------------------

int ComputerList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
// The table is flat: an entry has no children, so a valid parent has neither rows nor columns.
int ComputerList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// Column 0 the caption, column k sub-item k-1; a missing sub-item is an empty
// cell, and sub-items beyond the last column are kept but not shown.
QString ComputerList::DisplayText(const ComputerEntry& entry, int column) const {
  if (column == 0) return TextCodec::System().Decode(entry.Caption());
  const int k = column - 1;
  // An entry read from a file may have fewer sub-items than there are columns, so the range is
  // tested before SubItem, which does not test it.
  return k < entry.SubItemCount() ? TextCodec::System().Decode(entry.SubItem(k)) : QString();
}

QVariant ComputerList::data(const QModelIndex& index, int role) const {
  // An invalid or outdated index gets an empty value here, which keeps the row lookup below in
  // range.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const ComputerEntry& entry = entries_.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return DisplayText(entry, index.column());
    case Qt::AccessibleTextRole:
      // A screen reader says nothing for the blank status of a new entry
      // rather than "blank".
      return DisplayText(entry, index.column()).trimmed();
    case Qt::CheckStateRole:
      // While the boxes are shown an unset mark reports unchecked, so it appears as an empty box.
      // While they are hidden, or in other columns, the empty value makes a view draw no box.
      if (index.column() == 0 && checkboxes_) return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    default:
      return {};
  }
}

QVariant ComputerList::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < kColumnCount &&
      (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
    return captions_.at(section);
  // Row headers, other roles and sections out of range get the base class's answer.
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ComputerList::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);  // selectable, enabled; never editable
  // Only the caption cell can be ticked, and only while boxes are shown; setData applies the same
  // two conditions.
  if (checkboxes_ && index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ComputerList::setData(const QModelIndex& index, const QVariant& value, int role) {
  // A view's tick is the only edit accepted; anything else returns false and changes nothing.
  if (role != Qt::CheckStateRole || !checkboxes_ || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
      index.column() != 0)
    return false;
  // SetChecked sends the signals. A partly checked state counts as unchecked, since only
  // Qt::Checked compares equal.
  SetChecked(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
  return true;
}
