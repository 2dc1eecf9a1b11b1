#include "computer_list.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(ComputerList, AddEntryAppendsThreeSubItemsWithBlankStatus) {
  ComputerList list;
  EXPECT_TRUE(list.AddEntry("PC-1", "Office", "00-11-22-33-44-55"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0).caption, "PC-1");
  EXPECT_EQ(list.SubItem(0, 2), " ");
  EXPECT_FALSE(list.AddEntry("PC-2", "", "00-11-22-33-44-55"));
  EXPECT_EQ(list.Count(), 1);
}
