/*
 * Covers how the door ends, through an error or through EndDoor; Run calls the code under test and
 * returns the ending as text. An error is logged to LINTEL.ERR and, unless the drop file handler
 * is set, shown under a banner. EndDoor takes its mode letter in either case: Y says goodbye, G
 * logs the caller off and N ends without a farewell. Door32Sys is set where nothing is to be
 * written back to a drop file.
 */
#include <gtest/gtest.h>

#include "dropfiles/errors.h"
#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

TEST(ErrorLog, LineIsByteExact) {
  lintel::platform::LocalTime when;
  when.year = 2026;
  when.month = 3;
  when.day = 7;
  when.hour = 9;
  when.minute = 5;
  when.second = 1;
  // A positive error number has a blank where the minus sign would be, which is why 53 has two
  // blanks before it and -1 has one. Month, day and time parts are padded to two digits.
  EXPECT_EQ(lintel::ErrorLogLine(53, 0, when),
            "Lintel: ERROR #  53  in Line 0  ON 03-07-2026 AT 09:05:01\r\n");
  EXPECT_EQ(lintel::ErrorLogLine(-1, 12, when),
            "Lintel: ERROR # -1  in Line 12  ON 03-07-2026 AT 09:05:01\r\n");
  EXPECT_STREQ(lintel::ErrorText(62), "Input Past End");
  EXPECT_STREQ(lintel::ErrorText(99), "Undefined error");
}

TEST(ErrorPath, ShowsLogsAndEndsWithoutTheDropFile) {
  TestDoor t;
  // The clock starts at 14:30:15 and the log says 14:30:22, so seven seconds of fake time pass
  // before the line is written.
  t.clock().Set(2026, 12, 23, 14, 30, 15);
  const std::string how = t.Run([&] { t.door.HandleFrameworkError(53, 0); });
  EXPECT_EQ(how, "error 53");
  EXPECT_EQ(t.dir.Read("LINTEL.ERR"),
            "Lintel: ERROR #  53  in Line 0  ON 12-23-2026 AT 14:30:22\r\n");
  // The banner, then the text and "  Aborting......." on one line.
  EXPECT_EQ(t.screen().at(8, 15).ch, 219);
  bool found = false;
  for (int r = 1; r <= 25; ++r) {
    if (t.screen().Text(r).rfind("File not found  Aborting.......", 0) == 0) {
      found = true;
      // Bit 0x80 makes the light red blink. "File not found" fills columns 1 to 14, so column 15
      // already belongs to the second part, in bright white.
      EXPECT_EQ(t.screen().at(r, 1).attr, 12 | 0x80);
      EXPECT_EQ(t.screen().at(r, 15).attr, 15);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(t.line().IsOpen());
  EXPECT_EQ(t.line().sent(), "");
}

TEST(ErrorPath, DropFileHandlerShowsNoBanner) {
  TestDoor t;
  t.door.state.handler = lintel::ErrorHandler::DropFile;
  EXPECT_EQ(t.Run([&] { t.door.RaiseError(62); }), "error 62");
  EXPECT_NE(t.screen().at(8, 15).ch, 219);
  EXPECT_NE(t.dir.Read("LINTEL.ERR").find("#  62  in"), std::string::npos);
}

TEST(EndDoor, GoodbyeMarginsRoundHalvesToEven) {
  struct Case {
    std::size_t nameLength;
    std::size_t margin;
  };
  // "Thank YOU FOR USING " is 20 characters: 10 -> (80-30)/2 = 25; 31 -> 14.5 -> 14;
  // 33 -> 13.5 -> 14.
  const Case cases[] = {{10, 25}, {31, 14}, {33, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    TestDoor t;
    t.door.session.DoorName = std::string(c.nameLength, 'N');
    t.door.session.DropFormat = lintel::DropFormat::Door32Sys;  // nothing written back
    EXPECT_EQ(t.Run([&] { t.door.EndDoor("y"); }), "EndDoor Y");
    const std::string& sent = t.line().sent();
    // The m ends the colour sequence in front of the margin. Without it, a run of 25 blanks would
    // also be found inside a longer one.
    const std::string expect = "m" + std::string(c.margin, ' ') + "Thank you for using ";
    EXPECT_NE(sent.find(expect), std::string::npos) << sent;
    EXPECT_EQ(sent.find("m" + std::string(c.margin + 1, ' ') + "Thank"), std::string::npos);
  }
}

// The BBS name is trimmed before the margin is worked out. It has its own colour followed by a
// reset, so the text colour must be set again after it.
TEST(EndDoor, FarewellLinesTrimTheBbsNameAndHighlightNames) {
  TestDoor t;
  t.door.session.BbsName = "  Night Owl  ";
  t.door.session.DropFormat = lintel::DropFormat::Door32Sys;
  t.Run([&] { t.door.EndDoor("Y"); });
  const std::string E = "\x1b";
  const std::string& sent = t.line().sent();
  // "PLEASE WAIT WHILE Night Owl RELOADS." is 36 characters: margin 22.
  EXPECT_NE(sent.find(E + "[1;36;40m" + std::string(22, ' ') + "Please wait while " + E +
                      "[1;35;40mNight Owl" + E + "[0m" + E + "[1;36;40m reloads."),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find(E + "[1;31;40mCoinfever!" + E + "[0m"), std::string::npos);
  EXPECT_FALSE(t.line().IsOpen());
}

TEST(EndDoor, LogoffHangsUpARemoteCaller) {
  TestDoor t;
  t.door.session.DropFormat = lintel::DropFormat::Door32Sys;
  t.door.session.FirstName = "ANN";
  EXPECT_EQ(t.Run([&] { t.door.EndDoor("g"); }), "EndDoor G");
  EXPECT_EQ(t.door.session.LogoffMode, -1);
  const std::string& sent = t.line().sent();
  EXPECT_NE(sent.find("Thanks for calling, ANN!"), std::string::npos);
  EXPECT_NE(sent.find("Minutes Used: "), std::string::npos);
  // The hang-up command must be the last thing sent, hence the check on the final six characters.
  EXPECT_EQ(sent.substr(sent.size() - 6), "ATH1\r\n");
  EXPECT_EQ(t.line().dtrHistory(), (std::vector<bool>{false, true}));
  EXPECT_EQ(sent.find("Thank you for using"), std::string::npos);
}

TEST(EndDoor, LocalLogoffSendsNothingToAModem) {
  TestDoor t;
  t.door.session.DropFormat = lintel::DropFormat::Door32Sys;
  t.door.session.LocalMode = 1;
  t.door.session.FirstName = "ANN";
  t.Run([&] { t.door.EndDoor("G"); });
  EXPECT_EQ(t.line().sent(), "");
  EXPECT_TRUE(t.line().dtrHistory().empty());
  // The thanks must still appear on the local screen, though nothing goes to the line.
  bool thanked = false;
  for (int r = 1; r <= 23; ++r) {
    thanked = thanked || t.screen().Text(r).find("Thanks for calling, ANN!") != std::string::npos;
  }
  EXPECT_TRUE(thanked);
}

TEST(EndDoor, WithoutADropFormatSaysErrorWriting) {
  TestDoor t;
  // With no format there is nothing to write back, so the path is named in an error on the local
  // screen, and the door still ends as EndDoor N.
  t.door.session.DropFormat = lintel::DropFormat::None;
  t.door.session.DropFilePath = "/bbs/DOOR.SYS";
  EXPECT_EQ(t.Run([&] { t.door.EndDoor("N"); }), "EndDoor N");
  bool shown = false;
  for (int r = 1; r <= 25; ++r) {
    shown = shown || t.screen().Text(r).rfind("Error writing /bbs/DOOR.SYS", 0) == 0;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(t.line().sent(), "");  // "N": no farewell
}

}  // namespace
