// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computers a search of the local networks found, as the search dialog
// lists them: name, address, MAC address, and whether the list has that
// MAC already. The user ticks new ones; ticked ones enter the list as the
// add dialog adds an entry.

#include "net/names/host_to_address.h"
#include "net/wake/mac_address.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class ComputerList;

struct FoundComputer {
  IPv4Bytes address{};
  MacBytes mac{};
  QString name;  // the reverse name; empty without one (or while it is looked up)
};

// The texts an entry for a found computer gets, as if typed into the add
// dialog. The host is the name, or without one the address. The add dialog
// insists on a description, so the description is the name, or without one
// the address as well. The MAC address is in the list's dash form.
struct FoundEntryTexts {
  QString host;
  QString description;
  QString mac;

  friend bool operator==(const FoundEntryTexts&, const FoundEntryTexts&) = default;
};
FoundEntryTexts EntryTextsFor(const FoundComputer& computer);

// Rows in the order found. A computer whose MAC address some entry names (in
// whatever notation the entry writes it) is present: it shows no check box
// and cannot be ticked. A new one has a check box in the name column.
class FoundComputers : public QAbstractTableModel {
  Q_OBJECT

public:
  enum Column : int { kColumnName, kColumnAddress, kColumnMac, kColumnList, kColumnCount };

  explicit FoundComputers(QObject* parent = nullptr);

  // The rows anew, none ticked; which are present is decided against `list`.
  void SetComputers(const QList<FoundComputer>& computers, const ComputerList& list);
  // The names, in row order, once they are known.
  void SetNames(const QStringList& names);
  void Clear();

  const FoundComputer& Computer(int row) const { return rows_.at(row).computer; }
  bool IsPresent(int row) const { return rows_.at(row).present; }
  bool IsChecked(int row) const { return rows_.at(row).checked; }
  // Ticks or unticks a new computer; false (and nothing changed) for a
  // present one.
  bool SetChecked(int row, bool checked);
  // Ticks every new computer (Ctrl+A in the dialog).
  void CheckAllNew();
  int NewCount() const;
  int CheckedCount() const;

  // What AddCheckedTo appends, in row order: the ticked computers, each MAC
  // address once, none that the list has meanwhile.
  QList<FoundEntryTexts> CheckedEntries(const ComputerList& list) const;
  // Appends those to the list through AddTypedEntry, as the add dialog does.
  // Returns how many were added.
  int AddCheckedTo(ComputerList& list) const;

  // The header captions, and the texts of the list column.
  void SetCaptions(const std::array<QString, kColumnCount>& captions);
  void SetListTexts(const QString& present, const QString& fresh);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
  // A computer was ticked or unticked.
  void checkedChanged();

private:
  struct Row {
    FoundComputer computer;
    bool present = false;
    bool checked = false;
  };

  QList<Row> rows_;
  std::array<QString, kColumnCount> captions_;
  QString presentText_;
  QString newText_;
};
