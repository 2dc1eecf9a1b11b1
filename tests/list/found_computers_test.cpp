// SPDX-License-Identifier: GPL-3.0-or-later
// What the search dialog lists and adds: present or new by MAC address,
// whatever notation the list writes it in; ticking; and the entries the
// ticked computers become, under the add dialog's rules.
#include "list/model/computer_list.h"
#include "list/search/found_computers.h"
#include "list_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

FoundComputer Found(IPv4Bytes address, const char* mac, const char* name = "") {
  return {address, *ParseMacAddress(mac), QString::fromUtf8(name)};
}

class FoundComputersTest : public ListFixture {
protected:
  FoundComputersTest() {
    found.SetCaptions({"Name", "IP-Adresse", "MAC-Adresse", "Liste"});
    found.SetListTexts("bereits vorhanden", "neu");
  }

  QVariant Cell(int row, int column, int role = Qt::DisplayRole) const {
    return found.data(found.index(row, column), role);
  }

  FoundComputers found;
  QAbstractItemModelTester foundTester{&found, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

}  // namespace

TEST(FoundEntryTexts, NameOrAddressAsHostAndDescriptionMacInDashForm) {
  struct Case {
    FoundComputer computer;
    FoundEntryTexts texts;
  };
  const Case cases[] = {
      {Found({192, 0, 2, 7}, "02:00:00:0a:0b:0c", "nas.example"), {"nas.example", "nas.example", "02-00-00-0A-0B-0C"}},
      // Without a name the add dialog's rule still holds: no text is empty.
      {Found({198, 51, 100, 200}, "0200.5e10.0001"), {"198.51.100.200", "198.51.100.200", "02-00-5E-10-00-01"}},
      {Found({10, 0, 0, 1}, "001122334455", "büro-pc"), {"büro-pc", "büro-pc", "00-11-22-33-44-55"}},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryTextsFor(c.computer), c.texts) << c.texts.host.toStdString();
}

TEST_F(FoundComputersTest, PresentByMacInAnyNotationNewOtherwise) {
  list.Append(MakeEntry("pc-1", {"colons", "02:00:00:00:00:01", " "}));
  list.Append(MakeEntry("pc-2", {"dots", "0200.0000.0002", " "}));
  list.Append(MakeEntry("pc-3", {"no MAC sub-item"}));
  list.Append(MakeEntry("pc-4", {"not a MAC", "02-00-00-00-00-XX", " "}));
  found.SetComputers({Found({192, 0, 2, 1}, "02-00-00-00-00-01", "eins"), Found({192, 0, 2, 2}, "02-00-00-00-00-02"),
                      Found({192, 0, 2, 3}, "02-00-00-00-00-03", "drei"), Found({192, 0, 2, 4}, "02-00-00-00-00-04")},
                     list);

  ASSERT_EQ(found.rowCount(), 4);
  ASSERT_EQ(found.columnCount(), 4);
  const bool present[] = {true, true, false, false};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(found.IsPresent(row), present[row]);
    EXPECT_EQ(Cell(row, FoundComputers::kColumnList).toString(), present[row] ? "bereits vorhanden" : "neu");
    // A present computer shows no check box and cannot be ticked.
    EXPECT_EQ(found.flags(found.index(row, 0)).testFlag(Qt::ItemIsUserCheckable), !present[row]);
    EXPECT_EQ(Cell(row, 0, Qt::CheckStateRole).isValid(), !present[row]);
    EXPECT_FALSE(Cell(row, 1, Qt::CheckStateRole).isValid());
    EXPECT_EQ(found.setData(found.index(row, 0), Qt::Checked, Qt::CheckStateRole), !present[row]);
    EXPECT_EQ(found.IsChecked(row), !present[row]);
  }
  EXPECT_EQ(found.NewCount(), 2);
  EXPECT_EQ(found.CheckedCount(), 2);

  EXPECT_EQ(Cell(0, FoundComputers::kColumnName).toString(), "eins");
  EXPECT_EQ(Cell(1, FoundComputers::kColumnName).toString(), "");
  EXPECT_EQ(Cell(2, FoundComputers::kColumnAddress).toString(), "192.0.2.3");
  EXPECT_EQ(Cell(2, FoundComputers::kColumnMac).toString(), "02-00-00-00-00-03");
  // Screen readers read the same texts.
  EXPECT_EQ(Cell(2, FoundComputers::kColumnMac, Qt::AccessibleTextRole).toString(), "02-00-00-00-00-03");
  EXPECT_EQ(found.headerData(FoundComputers::kColumnAddress, Qt::Horizontal).toString(), "IP-Adresse");

  // The same search again: nothing ticked.
  found.SetComputers({Found({192, 0, 2, 3}, "02-00-00-00-00-03")}, list);
  EXPECT_EQ(found.CheckedCount(), 0);
}

TEST_F(FoundComputersTest, TickingIsSignalledAndNamesArriveLater) {
  found.SetComputers({Found({192, 0, 2, 1}, "02-00-00-00-00-01"), Found({192, 0, 2, 2}, "02-00-00-00-00-02")}, list);
  QSignalSpy ticked(&found, &FoundComputers::checkedChanged);
  EXPECT_TRUE(found.SetChecked(1, true));
  EXPECT_TRUE(found.SetChecked(1, true));  // no change, no signal
  EXPECT_TRUE(found.setData(found.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(found.setData(found.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(ticked.count(), 3);
  EXPECT_FALSE(found.setData(found.index(0, 1), Qt::Checked, Qt::CheckStateRole)) << "only the name column ticks";

  found.SetNames({"", "zwei.example"});
  EXPECT_EQ(Cell(1, FoundComputers::kColumnName).toString(), "zwei.example");
  const QList<FoundEntryTexts> entries = found.CheckedEntries(list);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0], (FoundEntryTexts{"zwei.example", "zwei.example", "02-00-00-00-00-02"}));
}

TEST_F(FoundComputersTest, TickedComputersAreAddedOnceAsTheAddDialogAddsThem) {
  list.Append(MakeEntry("alt", {"Keller", "02-00-00-00-00-09", "NA (Aus)"}));
  // One computer on two networks: the same MAC twice, both ticked.
  found.SetComputers({Found({192, 0, 2, 1}, "02-00-00-00-00-01", "büro-pc"), Found({192, 0, 2, 2}, "02-00-00-00-00-02"),
                      Found({198, 51, 100, 1}, "02-00-00-00-00-01", "büro-pc"),
                      Found({192, 0, 2, 9}, "02-00-00-00-00-09", "alt"), Found({192, 0, 2, 5}, "02-00-00-00-00-05")},
                     list);
  for (int row : {0, 1, 2}) ASSERT_TRUE(found.SetChecked(row, true));

  EXPECT_EQ(found.AddCheckedTo(list), 2);
  ASSERT_EQ(list.Count(), 3);
  // The texts entered through the list's code page, the status blank.
  EXPECT_EQ(list.Entry(1), MakeEntry("b\xfcro-pc", {"b\xfcro-pc", "02-00-00-00-00-01", " "}));
  EXPECT_EQ(list.Entry(2), MakeEntry("192.0.2.2", {"192.0.2.2", "02-00-00-00-00-02", " "}));

  // Added once: a second press adds nothing, and a second search shows them
  // as present.
  EXPECT_EQ(found.AddCheckedTo(list), 0);
  EXPECT_EQ(list.Count(), 3);
  found.SetComputers({Found({192, 0, 2, 1}, "02-00-00-00-00-01"), Found({192, 0, 2, 2}, "02-00-00-00-00-02"),
                      Found({192, 0, 2, 5}, "02-00-00-00-00-05")},
                     list);
  EXPECT_TRUE(found.IsPresent(0));
  EXPECT_TRUE(found.IsPresent(1));
  EXPECT_FALSE(found.IsPresent(2));
}
