// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/search/found_computers.h"

#include "list/model/computer_list.h"
#include "list/update/list_append.h"
#include "list/update/list_merge.h"

#include <algorithm>
#include <vector>

FoundEntryTexts EntryTextsFor(const FoundComputer& computer) {
  const QString address = QString::fromStdString(FormatIPv4(computer.address));
  const QString name = computer.name.isEmpty() ? address : computer.name;
  return {name, name, QString::fromStdString(FormatMacDashes(computer.mac))};
}

FoundComputers::FoundComputers(QObject* parent) : QAbstractTableModel(parent) {}

// Whether a row is present is settled here, once, against the list as it is now. Later changes to
// the list do not update the rows; CheckedEntries therefore compares with the list again.
void FoundComputers::SetComputers(const QList<FoundComputer>& computers, const ComputerList& list) {
  const std::vector<MacBytes> listed = EntryMacs(list.Entries());
  beginResetModel();
  rows_.clear();
  rows_.reserve(computers.size());
  for (const auto& computer : computers)
    rows_.append({computer, std::find(listed.begin(), listed.end(), computer.mac) != listed.end(), false});
  endResetModel();
  emit checkedChanged();
}

// Names are matched to rows by position. Surplus names are ignored, and rows beyond the end of a
// shorter list keep the name they have.
void FoundComputers::SetNames(const QStringList& names) {
  for (qsizetype i = 0; i < rows_.size() && i < names.size(); ++i) rows_[i].computer.name = names[i];
  // Without rows, rowCount() - 1 would be -1 and give an invalid index.
  if (!rows_.isEmpty())
    emit dataChanged(index(0, kColumnName), index(rowCount() - 1, kColumnName), {Qt::DisplayRole, Qt::AccessibleTextRole});
}

void FoundComputers::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
  emit checkedChanged();
}

// Keeps the rule that a present row is never ticked. True means the state now holds, not that it
// changed: ticking a ticked row returns true and emits nothing. The row must exist.
bool FoundComputers::SetChecked(int row, bool checked) {
  Row& r = rows_[row];
  if (r.present) return false;
  if (r.checked != checked) {
    r.checked = checked;
    const QModelIndex cell = index(row, kColumnName);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checkedChanged();
  }
  return true;
}

// Sends one dataChanged over the whole column and one checkedChanged, however many rows were
// ticked, and neither when nothing changed.
void FoundComputers::CheckAllNew() {
  bool changed = false;
  for (Row& row : rows_) {
    if (row.present || row.checked) continue;
    row.checked = true;
    changed = true;
  }
  if (!changed) return;
  emit dataChanged(index(0, kColumnName), index(rowCount() - 1, kColumnName), {Qt::CheckStateRole});
  emit checkedChanged();
}

int FoundComputers::NewCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return !r.present; }));
}

// Present rows are never ticked, so this is at most NewCount(). Of five rows with two present and
// one ticked, NewCount() is 3 and this is 1.
int FoundComputers::CheckedCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.checked; }));
}

// checked and candidates are filled in step, so an index into one fits the other. With rows 0, 2
// and 3 ticked, a result of {0, 2} picks rows 0 and 3. The pointers into rows_ hold because
// nothing here changes the rows.
QList<FoundEntryTexts> FoundComputers::CheckedEntries(const ComputerList& list) const {
  std::vector<const FoundComputer*> checked;
  std::vector<NewComputer> candidates;
  for (const Row& row : rows_) {
    if (!row.checked) continue;
    checked.push_back(&row.computer);
    candidates.push_back({{}, {}, row.computer.mac});
  }
  // The list's own rule for appending found computers: each MAC address
  // once, and none that an entry names.
  QList<FoundEntryTexts> entries;
  for (std::size_t i : ComputersToAppend(list.Entries(), candidates)) entries.append(EntryTextsFor(*checked[i]));
  return entries;
}

// The entries are chosen once, before the first is added. An entry that AddTypedEntry turns down
// is not counted, so the result can be below the number chosen. Ticks and present marks stay as
// they were.
int FoundComputers::AddCheckedTo(ComputerList& list) const {
  int added = 0;
  for (const FoundEntryTexts& entry : CheckedEntries(list))
    if (AddTypedEntry(list, entry.host, entry.description, entry.mac)) ++added;
  return added;
}

void FoundComputers::SetCaptions(const std::array<QString, kColumnCount>& captions) {
  captions_ = captions;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void FoundComputers::SetListTexts(const QString& present, const QString& fresh) {
  presentText_ = present;
  newText_ = fresh;
  if (!rows_.isEmpty())
    emit dataChanged(index(0, kColumnList), index(rowCount() - 1, kColumnList), {Qt::DisplayRole, Qt::AccessibleTextRole});
}

// A table's cells have no children, so a valid parent has no rows.
int FoundComputers::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FoundComputers::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant FoundComputers::data(const QModelIndex& index, int role) const {
  // Rejects indexes of another model or out of range, so the row lookup below stays within rows_.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[index.row()];
  if (role == Qt::CheckStateRole) {
    // An empty value makes a view draw no check box at all, whereas Unchecked would draw an empty
    // one.
    if (index.column() != kColumnName || row.present) return {};
    return row.checked ? Qt::Checked : Qt::Unchecked;
  }
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (index.column()) {
    case kColumnName: return row.computer.name;
    case kColumnAddress: return QString::fromStdString(FormatIPv4(row.computer.address));
    case kColumnMac: return QString::fromStdString(FormatMacDashes(row.computer.mac));
    case kColumnList: return row.present ? presentText_ : newText_;
  }
  return {};
}

QVariant FoundComputers::headerData(int section, Qt::Orientation orientation, int role) const {
  // The section is checked before it indexes captions_, which holds one text per column.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
  return captions_[static_cast<std::size_t>(section)];
}

Qt::ItemFlags FoundComputers::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Uses the same condition as the check state in data(); the two must agree, or a box would show
  // that cannot be clicked.
  if (index.column() == kColumnName && !rows_[index.row()].present) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool FoundComputers::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kColumnName) return false;
  // Only Qt::Checked ticks; any other value unticks. SetChecked refuses present rows and emits the
  // change signals.
  return SetChecked(index.row(), value.toInt() == Qt::Checked);
}
