// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computer list: the program's one store of computers, a table model
// (host, description, MAC, status) that owns its selection and focus.
//
// Positions are 0 .. Count()-1 in list order. Texts are bytes; they become
// QString only for display, through TextCodec.
//
// An entry counts as selected when any cell of its row is selected (the view
// selects whole rows). The focus is the selection model's current index.

#include "list/model/computer_entry.h"
#include "list/model/status_words.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>

#include <array>

class ComputerList : public QAbstractTableModel {
  Q_OBJECT

public:
  static constexpr int kColumnCount = 4;
  static constexpr int kNoColumn = -1;

  explicit ComputerList(QObject* parent = nullptr);

  // The selection (selected entries) and the focus (the current index). The
  // view is given this model and this selection model.
  QItemSelectionModel* selectionModel() const { return selection_; }

  // --- Entries and their texts ---------------------------------------------
  // A position outside 0 .. Count()-1, or a sub-item the entry lacks, throws
  // KelvanoError "Der Index der Liste überschreitet das Maximum (n)" with the
  // number asked for; the list is then unchanged.
  int Count() const { return static_cast<int>(entries_.size()); }
  const ComputerEntry& Entry(int position) const;
  const QList<ComputerEntry>& Entries() const { return entries_; }

  // Appends host / description / mac / " " and returns true; returns false
  // and changes nothing when one of the three texts is empty (blanks are not
  // empty).
  bool AddEntry(const QByteArray& host, const QByteArray& description, const QByteArray& mac);

  QByteArray SubItem(int position, int k) const;
  // A text set by hand; for the status it replaces a status found by a probe.
  void SetSubItem(int position, int k, QByteArrayView text);

  // --- Statuses found by probes ---------------------------------------------
  // The entry's status is what a probe found: its text is derived from it,
  // now and whenever the words change, and kept in the status sub-item (so
  // whatever reads, sorts, copies or saves the list sees the words of the
  // moment). Of two results for an entry, the one whose request left later
  // wins: an older one changes nothing and returns false. An entry without
  // a status sub-item throws the list's index error, as SetSubItem does.
  bool SetStatus(int position, Reach reach, std::uint32_t ms, SentAt sentAt);

  // While one lives, the list's changes are reported by one Changed() when
  // the last one ends: a refresh writes statuses by the thousand, and the
  // window's listener reads the selection at each Changed().
  class ChangeBatch {
  public:
    explicit ChangeBatch(ComputerList& list) : list_(list) { list_.BeginChanges(); }
    ~ChangeBatch() { list_.EndChanges(); }
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

  private:
    ComputerList& list_;
  };

  // The words statuses are derived in (German to begin with). Every status
  // found by a probe is written anew in them.
  void SetStatusWords(const StatusWords& words);
  const StatusWords& Words() const { return words_; }

  // --- Whole-list changes, as the list file makes them ---------------------
  void Clear();
  // Empties the list and appends `entries` in order, as if one by one (so the
  // first is selected once pending events are processed), in one insertion.
  void ReplaceEntries(QList<ComputerEntry> entries);
  void Append(ComputerEntry entry);

  // --- Check boxes ----------------------------------------------------------
  // The checked mark as the list reports it: an unset mark reports checked
  // while check boxes are hidden, and unchecked while they are shown.
  bool IsChecked(int position) const;
  void SetChecked(int position, bool checked);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool shown);

  // --- Selection and focus -------------------------------------------------
  int SelectedCount() const;
  int FirstSelected() const;  // lowest selected position, -1 when none
  bool IsSelected(int position) const;
  QList<int> SelectedPositions() const;  // in list order
  // One selected entry: deleted, and the entry before it (or the new first
  // one) selected without moving the focus. Several: all deleted, nothing
  // selected afterwards. None: nothing happens.
  void DeleteSelectedEntries();
  void ClearSelection();  // the focused entry keeps the focus

  // The view calls this when the list receives the input focus: an unselected
  // non-empty list then selects its first entry once events are processed.
  void FocusEntered();

  // Carries out the deferred selections now, as the event loop would next
  // (the window's start selects its first entry so, before anything else).
  void CarryOutSelectionRequests();

  // --- Sorting ---------------------------------------------------------------
  // A click on the header of `column` (0..3): ascending, or descending when the
  // column was the last one sorted ascending (which is then forgotten).
  // The view must leave its own sorting off and call this on sectionClicked.
  void SortByColumn(int column);
  int LastSortedColumn() const { return lastSortedColumn_; }  // kNoColumn when none
  // Reorders the entries themselves; selection and focus stay with their
  // entries. Stable: entries that compare equal keep their order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // --- Column captions (from the language table) --------------------------
  void SetColumnCaptions(const std::array<QString, kColumnCount>& captions);
  QString ColumnCaption(int column) const { return captions_.at(column); }

  // --- QAbstractTableModel -------------------------------------------------
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
  // An entry's selection, focus or texts changed, or entries came, went or
  // moved (the main window's ListViewChange listens). Listeners must not
  // depend on why. A change made by one of the list's own operations is
  // reported once, after the operation has finished.
  void Changed();

private:
  void CheckPosition(int position) const;
  QString DisplayText(const ComputerEntry& entry, int column) const;

  // Changes made inside a batch are reported by one Changed() at its end,
  // when the list is consistent again.
  void BeginChanges() { ++changeBatchDepth_; }
  void EndChanges();
  void NoteChange();

  void RemoveRows(int first, int count);
  void QueueSelectionRequest(int position);
  void CarryOutSelectionRequest(const QPersistentModelIndex& entry);

  QList<ComputerEntry> entries_;
  QList<QPersistentModelIndex> pendingSelections_;
  QItemSelectionModel* selection_;
  bool checkboxes_ = false;
  int lastSortedColumn_ = kNoColumn;
  std::array<QString, kColumnCount> captions_;
  StatusWords words_ = GermanStatusWords();
  int changeBatchDepth_ = 0;
  bool changePending_ = false;
};

// An entry as the user typed it: the three texts enter the list through the
// list's code page (TextCodec::System()), then as ComputerList::AddEntry.
// The add dialog and the main window add entries this one way.
bool AddTypedEntry(ComputerList& list, const QString& host, const QString& description, const QString& mac);
