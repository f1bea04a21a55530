#include <gtest/gtest.h>

#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

const std::string E = "\x1b";

TEST(ShowText, ComposesOneSendForTheMarkedExample) {
  TestDoor t;
  t.door.ShowText("You won @50@ coins", 15, 0, 0, 0, 5, 10, 1, 0, 0);
  ASSERT_EQ(t.line().sends().size(), 2u);
  EXPECT_EQ(t.line().sends()[0], E + "[5;10f" + E + "[1;37;40mYou won " + E + "[1;36;40m50" + E +
                                     "[0m" + E + "[1;37;40m coins");
  EXPECT_EQ(t.line().sends()[1], "\r\n");
  EXPECT_EQ(t.screen().Text(5, 10, 25), "You won 50 coins");
  EXPECT_EQ(t.screen().at(5, 18).attr, 11);
  EXPECT_EQ(t.screen().at(5, 10).attr, 15);
  EXPECT_EQ(t.door.session.CurRow, 6);
  EXPECT_EQ(t.door.session.CurCol, 1);
}

}  // namespace
