#pragma once
// The computer list: the program's one store of computers, a table model
// (host, description, MAC, status) that owns its selection and focus.
//
// Positions are 0 .. Count()-1 in list order. Texts are bytes; they become
// QString only for display, through TextCodec.

#include "computer_entry.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>
#include <QString>

#include <array>

class ComputerList : public QAbstractTableModel {
  Q_OBJECT

public:
  static constexpr int kColumnCount = 4;

  explicit ComputerList(QObject* parent = nullptr);

  // The selection (selected entries) and the focus (the current index).
  QItemSelectionModel* selectionModel() const { return selection_; }

  int Count() const { return static_cast<int>(entries_.size()); }
  const ComputerEntry& Entry(int position) const { return entries_.at(position); }
  const QList<ComputerEntry>& Entries() const { return entries_; }

  // Appends host / description / mac / " " and returns true; returns false
  // and changes nothing when one of the three texts is empty.
  bool AddEntry(const QByteArray& host, const QByteArray& description, const QByteArray& mac);

  // Sub-item k of the entry at `position`. Throws KelvanoError
  // "Der Index der Liste überschreitet das Maximum (k)" when it has none.
  QByteArray SubItem(int position, int k) const;
  void SetSubItem(int position, int k, const QByteArray& text);

  // Whole-list replacement, as the list file reads it: the list is emptied,
  // then the entries are appended in order.
  void Clear();
  void ReplaceEntries(QList<ComputerEntry> entries);
  void Append(ComputerEntry entry);

  // The checked mark as the list reports it: an unset mark reports checked
  // while check boxes are hidden.
  bool IsChecked(int position) const;
  void SetChecked(int position, bool checked);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool shown);

  int SelectedCount() const;
  int FirstSelected() const;  // lowest selected position, -1 when none
  bool IsSelected(int position) const;
  void DeleteSelectedEntries();
  void ClearSelection();  // the focused entry keeps the focus

  // The view calls this when the list receives the input focus.
  void FocusEntered();

  // A click on a column header: ascending, or descending when the column was
  // the last one sorted ascending. Selection and focus stay with their
  // entries; the new order is the list order from then on.
  void SortByColumn(int column);

  // Column captions come from the language table.
  void SetColumnCaptions(const std::array<QString, kColumnCount>& captions);
  QString ColumnCaption(int column) const { return captions_.at(column); }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
  // An entry's selection, focus or texts changed (the main window's
  // ListViewChange listens). Listeners must not depend on why.
  void Changed();

private:
  void QueueSelectionRequest(int position);
  void CarryOutSelectionRequest(const QPersistentModelIndex& entry);

  QList<ComputerEntry> entries_;
  QItemSelectionModel* selection_;
  bool checkboxes_ = false;
  std::array<QString, kColumnCount> captions_;
};
