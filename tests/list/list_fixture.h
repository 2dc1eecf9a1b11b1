// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A computer list under QAbstractItemModelTester, with helpers to fill it and
// to set its selection the way the view would.

#include "list/model/computer_list.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <initializer_list>

class ListFixture : public testing::Test {
protected:
  // Entries PC-0 .. PC-(n-1); the deferred selection of the first entry is
  // carried out and then cleared, so tests start with nothing selected and
  // no request pending.
  void Fill(int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(list.AddEntry("PC-" + QByteArray::number(i), "Desc", "00-11-22-33-44-55"));
    ProcessEvents();
    list.ClearSelection();
    list.selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  }

  static void ProcessEvents() { QCoreApplication::processEvents(); }

  void Select(std::initializer_list<int> positions) {
    for (int p : positions)
      list.selectionModel()->select(list.index(p, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  void SetCurrent(int position) {
    list.selectionModel()->setCurrentIndex(list.index(position, 0), QItemSelectionModel::NoUpdate);
  }

  int CurrentRow() const {
    const QModelIndex current = list.selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
  }

  QList<QByteArray> Captions() const {
    QList<QByteArray> captions;
    for (const ComputerEntry& entry : list.Entries()) captions.append(entry.Caption().toByteArray());
    return captions;
  }

  QList<QByteArray> SelectedCaptions() const {
    QList<QByteArray> captions;
    for (int p : list.SelectedPositions()) captions.append(list.Entry(p).Caption().toByteArray());
    return captions;
  }

  ComputerList list;
  QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Sets the default locale for one test and puts the tests' German back.
class LocaleScope {
public:
  explicit LocaleScope(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
  ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;
};

inline ComputerEntry MakeEntry(QByteArray caption, QList<QByteArray> subItems,
                               CheckedMark mark = CheckedMark::Unset) {
  return ComputerEntry(caption, subItems, mark);
}
