// Every drop-file reader on a file as its board writes it: one table of formats, fixtures and
// the session fields each fills. What is special to one format stays in that format's tests.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"
#include "support/session_fields.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;
using testing_support::ReadFixture;
using testing_support::V;

// An enumerator as table text.
template <class E>
std::string Number(E value) {
  // Enumerators are compared by their number, since the session's fields come back as text.
  return V(static_cast<int>(value));
}

// The fields a row may name: the session's (SessionField), and how the fake line was opened.
std::optional<std::string> Field(FreshDoor& t, const std::string& name) {
  // The names about the line and the carrier are answered here because they belong to the door or
  // its fake line, not to the session. The empty text means that no line was opened.
  if (name == "LineOpenedAs") {
    return t.fake->fakeLine().openedAs();
  }
  // The port last given to the fake line, which shows that the session's ComPort really reached
  // it.
  if (name == "LinePort") {
    return V(t.fake->fakeLine().lastPort());
  }
  // The cast turns the flag into a number, so a row expects "1" rather than a word.
  if (name == "CarrierEventOn") {
    return V(static_cast<int>(t.door.state.carrierEventOn));
  }
  // Every other name is looked up in the session. An unknown name gives an empty optional, which
  // the test reports as a mistake in the table instead of as a wrong value.
  return testing_support::SessionField(t.s(), name);
}

// Stands for the descriptor of the socket a row's drop file names.
const std::string kSocket = "{socket}";

// Points the fixture's DOOR32.SYS at the test's socket: comm type 2, the handle its descriptor.
void OnTheSocket(FreshDoor& t, int socketFd) {
  // The file copied from the fixture is overwritten under its own name, so this must run after
  // CopyFixtures and before the door starts.
  std::vector<std::string> lines = FixtureLines("door32/door32.sys");
  lines[0] = "2";
  // The number differs from run to run, so it cannot be part of the fixture. The row writes
  // kSocket where it expects the same number back.
  lines[1] = std::to_string(socketFd);
  t.dir.Write("door32.sys", JoinWith(lines, "\n"));
}

// One row of the table: which files to copy in, how to read them and what the session must hold
// afterwards. The members are filled by position in the braced rows, so their order here must
// match the table.
struct ReaderCase {
  // Shown as the trace of a failure. The pointer must refer to a literal or other text that
  // outlives the table.
  const char* name;
  // The whole directory is copied, which matters for formats that read companion files such as
  // PCBOARD.DAT and USERS.
  const char* fixture;            // the directory under tests/dropfiles/fixtures copied in
  // The case may differ from the file's own: the CHAIN.TXT row finds a chain.txt, and users.sys is
  // asked for where the fixture has USERS.SYS.
  const char* drop;               // the drop file as the configuration names it
  // Calling a reader alone checks the parsing only. Rows that also check how the line was opened
  // leave this null, because the line is opened by the start and not by a reader.
  void (*reader)(lintel::Door&);  // nullptr: StartDoor reads it, as a session does
  // Runs between copying the fixture and reading it, for files that need a value known only at run
  // time; null where the fixture serves as it is. The descriptor stays owned by the test.
  void (*prepare)(FreshDoor&, int socketFd);
  // Field (its name, then a note), the value expected.
  std::vector<std::pair<std::string, std::string>> fields;
};

// PCBoard's record in both layouts (14.x and 15.x) with PCBOARD.DAT and the user file: the same
// fields either way.
ReaderCase PcboardCase(const char* name, const char* dir) {
  // Both layouts share one list of fields, so a difference between them shows up as a failure of
  // one row. PcbSysRecord is compared with the first 128 bytes only, which lets the fixture be
  // longer. ConferenceExited is the raw byte 1 and not the digit, and Comment keeps its trailing
  // blanks. LoginMinute follows from 14:05 as 14 * 60 + 5 = 845.
  return {name,
          dir,
          "PCBOARD.SYS",
          lintel::ReadPcboardSys,
          nullptr,
          {
              {"PcbSysRecord", ReadFixture(std::string(dir) + "/PCBOARD.SYS").substr(0, 128)},
              {"LocalDisplay", "-1"},
              {"PrinterFlag", "0"},
              {"PageFlag", "-1"},
              {"AlarmFlag", "0"},
              {"SysopFlag from a blank", ""},
              {"ErrorCorrected", "-1"},
              {"GraphicsText", "Y"},
              {"AnsiColor", "-1"},
              {"PcbNodeChat", "U"},
              {"DteSpeed", "38400"},
              {"BaudText", "9600"},
              {"UserRecord", "2"},
              {"CallerIsSysop", "0"},
              {"FirstName", "JOHN"},
              {"Password", "SECRET"},
              {"LoginMinute", "845"},
              {"MinutesUsed", "10"},
              {"LoginTimeText", "14:05"},
              {"TimeAllowed", "90"},
              {"PcbBytesAllowed", "512000"},
              {"ConferenceExited", "\x01"},
              {"UserName", "JOHN DOE"},
              {"MinutesAtEntry", "55"},
              {"NodeNumber from byte 2", "2"},
              {"ComPort from the digit 1", "1"},
              {"PcbDatPath", "PCBOARD.DAT"},
              {"PcbUsersPath", "USERS"},
              {"PcbCallerLog", "CALLER"},
              {"City", "SPRINGFIELD, OR"},
              {"DataPhone", "555-765-4321"},
              {"HomePhone", "555-123-4567"},
              {"LastDateOn from 931224", "12-24-93"},
              {"ExpertText", "N"},
              {"Protocol", "Z"},
              {"LastScanDate", "931223"},
              {"SecurityLevel of record 2", "102"},
              {"TimesOn", "40"},
              {"PageLength", "24"},
              {"Uploads", "7"},
              {"Downloads", "12"},
              {"Comment", "Likes slots                   "},
              {"PcbUsedToday", "15"},
              {"ExpirationDate", "991231"},
          }};
}

// The rows are built by a function rather than a constant, since some expected values are read
// from fixture files. Such a read then happens while a test is running.
std::vector<ReaderCase> Cases() {
  // Several values are derived and not copied. For CHAIN.TXT, 7559.4 seconds left give 125 whole
  // minutes, 40000 seconds used give 666, and a logon at second 50400 is minute 840. Where a
  // format has no logon time, as in DOOR32.SYS and DORINFO1.DEF, the fake clock's 14:30 gives
  // minute 870. SFDOORS.DAT has its own time text, 9:30, but the minute still comes from the
  // clock. TimesOn 1 with the date 01-01-80 in the DORINFO1.DEF row are defaults, as that file
  // holds neither.
  return {
      {"Wildcat CALLINFO.BBS",
       "callinfo",
       "CALLINFO.BBS",
       lintel::ReadCallinfoBbs,
       nullptr,
       {
           {"UserName", "JOHN DOE"},
           {"BaudText from code 3", "9600"},
           {"City", "SPRINGFIELD, OR"},
           {"SecurityLevel", "100"},
           {"MinutesAtEntry", "45"},
           {"GraphicsText", "COLOR"},
           {"AnsiColor", "-1"},
           {"Password", "SECRET"},
           {"UserRecord", "5"},
           {"CallerIsSysop", "0"},
           {"MinutesUsed", "10"},
           {"CallinfoLine10", "35"},
           {"CallinfoLine11", "14:05  03/14/94"},
           {"LoginTimeText", "14:05"},
           {"LoginMinute", "845"},
           {"Conferences", "1,2"},
           {"FilesToday", "3"},
           {"KbDailyLimit", "5000"},
           {"KbDownloadedToday", "120"},
           {"CallinfoLine16", "0"},
           {"HomePhone", "555-123-4567"},
           {"CallinfoLine18", "03/13/94 10:15"},
           {"LastDateOn", "03-13-94"},
           {"ExpertText", "N"},
           {"Protocol", "Z"},
           {"LastScanDate", "03/13/94"},
           {"TimesOn beyond 32767", "40000"},
           {"PageLength", "24"},
           {"CallinfoLine24", "0"},
           {"Uploads", "7"},
           {"Downloads", "12"},
           {"CallinfoLine27", "8N1"},
           {"CallinfoLine28", "REMOTE"},
           {"ComPortText", "COM1"},
           {"ComPort", "1"},
           {"BirthDate", "01/01/70"},
           {"DteSpeed", "38400"},
           {"CallinfoLine32", "FALSE"},
           {"ErrorControlText", "MNP/V42BIS"},
           {"ErrorCorrected", "-1"},
           {"CallinfoLine34", "ARQ"},
           {"NodeNumber", "2"},
           {"CallinfoLine36", ""},
           {"LocalDisplay", "-1"},
           {"LocalMode", "0"},
       }},
      {"WWIV CHAIN.TXT with LF ends (the platform finds chain.txt)",
       "chain_wwiv",
       "CHAIN.TXT",
       lintel::ReadChainTxt,
       nullptr,
       {
           {"UserRecord", "5"},
           {"Alias", "Johnny"},
           {"UserName", "John Doe"},
           {"FirstName", "John"},
           {"ChainLine4", ""},
           {"ChainLine5", "21"},
           {"ChainLine6", "M"},
           {"ChainLine7", "0"},
           {"LastDateOn", "03/14/94"},
           {"ChainLine9", "80"},
           {"PageLength", "25"},
           {"SecurityLevel", "100"},
           {"CallerIsSysop", "0"},
           {"AnsiColor", "-1"},
           {"MinutesAtEntry from 7559.4 seconds", "125"},
           {"ChainLine17", "/bbs/wwiv/gfiles/"},
           {"ChainLine18", "/bbs/wwiv/data/"},
           {"ChainLine19", "/bbs/wwiv/temp1/"},
           {"ChainLine20 as read", "38400"},
           {"BaudText", "38400"},
           {"ComPortText", "1"},
           {"ComPort", "1"},
           {"DropBbsName", "WWIV Test BBS"},
           {"ChainLine23", "0"},
           {"LoginSeconds", "50400"},
           {"LoginMinute from LoginSeconds", "840"},
           {"MinutesUsed from 40000 seconds", "666"},
           {"KbUploadedTotal", "1234"},
           {"Uploads", "7"},
           {"KbDownloadedTotal", "5678"},
           {"Downloads", "12"},
           {"DataBitsText", "8N1"},
           {"LocalDisplay", "-1"},
           {"NodeNumber", "1"},
           {"LocalMode", "0"},
       }},
      {"Mystic DOOR32.SYS on a telnet socket",
       "door32",
       "DOOR32.SYS",
       nullptr,
       OnTheSocket,
       {
           {"DropFormat", Number(lintel::DropFormat::Door32Sys)},
           {"Stream", Number(lintel::StreamKind::Socket)},
           {"StreamFd", kSocket},
           {"ComPort", "0"},
           {"BaudText", "38400"},
           {"LocalMode", "0"},
           {"UserRecord", "5"},
           {"UserName", "John Doe"},
           {"FirstName", "John"},
           {"Alias", "Johnny"},
           {"SecurityLevel", "100"},
           {"MinutesAtEntry", "60"},
           {"AnsiColor", "-1"},
           {"NodeNumber", "3"},
           {"LocalDisplay", "-1"},
           {"LoginTimeText", "14:30"},
           {"LoginMinute", "870"},
           {"LineOpenedAs", "socket"},
           {"CarrierEventOn", "1"},
       }},
      {"Mystic DOOR.SYS with LF ends: COM1: from a telnet board is a serial session on port 1",
       "doorsys_mystic",
       "door.sys",
       nullptr,
       nullptr,
       {
           {"DropFormat", Number(lintel::DropFormat::DoorSys)},
           {"ComPortText", "COM1:"},
           {"ComPort", "1"},
           {"BaudText", "38400"},
           {"DoorSysBaud", "38400"},
           {"LocalMode", "0"},
           {"DataBits", "8"},
           {"NodeNumber", "1"},
           {"DteSpeed", "38400"},
           {"LocalDisplay", "-1"},
           {"PrinterFlag", "0"},
           {"PageFlag", "-1"},
           {"AlarmFlag", "-1"},
           {"UserName", "John Doe"},
           {"City", "Springfield, OR"},
           {"HomePhone", "555-123-4567"},
           {"DataPhone", "555-765-4321"},
           {"Password", "SECRET"},
           {"SecurityLevel", "100"},
           {"TimesOn beyond 32767", "40000"},
           {"LastDateOn", "03-14-88"},
           {"SecondsLeftText", "3600"},
           {"MinutesAtEntry", "60"},
           {"GraphicsText", "GR"},
           {"AnsiColor", "-1"},
           {"PageLength", "24"},
           {"ExpertText", "N"},
           {"Conferences", "1,2,3"},
           {"ConferenceExited", "1"},
           {"ExpirationDate", "12/31/99"},
           {"UserRecord", "5"},
           {"CallerIsSysop", "0"},
           {"Protocol", "X"},
           {"Uploads beyond 32767", "40000"},
           {"Downloads", "12"},
           {"KbDownloadedToday", "0"},
           {"KbDailyLimit", "9999"},
           {"BirthDate", "01/01/70"},
           {"MainDir", "/bbs/mystic/doors"},
           {"GenDir", "/bbs/mystic"},
           {"DoorSysSysopName", "Sysop Name"},
           {"Alias", "Johnny"},
           {"EventTime", "00:00"},
           {"ErrorCorrected", "-1"},
           {"AnsiNgText", "Y"},
           {"RecordLockingText", "Y"},
           {"BbsDefaultColor", "7"},
           {"TimeCredits", "0"},
           {"LastScanDate", "03/13/88"},
           {"LoginTimeText", "14:05"},
           {"LoginMinute", "845"},
           {"LastCallTime", "13:00"},
           {"MaxDailyFiles 32768", "32768"},
           {"FilesToday", "0"},
           {"KbUploadedTotal", "123"},
           {"KbDownloadedTotal", "456"},
           {"Comment", "Likes slots"},
           {"DoorsOpened", "0"},
           {"MessagesLeft", "99"},
           {"LineOpenedAs", "port"},
           {"LinePort", "1"},
       }},
      {"DOS DOOR.SYS with CR LF ends, trimmed and converted",
       "doorsys_ra",
       "DOOR.SYS",
       nullptr,
       nullptr,
       {
           {"ComPort", "2"},
           {"BaudText", "19200"},
           {"LastDateOn from a four-digit year", "03-14-88"},
           {"AnsiColor for lower-case gr", "0"},
           {"GraphicsText", "gr"},
           {"Conferences trimmed", "1,2"},
           {"BirthDate trimmed", "01/01/70"},
           {"MessagesLeft, the 53rd line ignored", "99"},
       }},
      {"WWIV DORINFO1.DEF with LF ends",
       "dorinfo_wwiv",
       "dorinfo1.def",
       lintel::ReadDorinfoDef,
       nullptr,
       {
           {"DropBbsName", "WWIV TEST BBS"},
           {"DorinfoSysopFirst", "SYSOP"},
           {"DorinfoSysopLast", "NAME"},
           {"ComPortText", "COM2"},
           {"ComPort", "2"},
           {"DorinfoBaudLine", "2400 BAUD,N,8,1"},
           {"BaudText", "2400"},
           {"DteSpeed", "2400"},
           {"RecordLockingText", "0"},
           {"FirstName", "JOHN"},
           {"LastName", "DOE"},
           {"UserName", "JOHN DOE"},
           {"City", "SPRINGFIELD, OR"},
           {"GraphicsText", "1"},
           {"AnsiColor", "-1"},
           {"SecurityLevel", "100"},
           {"MinutesAtEntry", "60"},
           {"DorinfoExtra", "-1"},
           {"DorinfoHasExtra", "1"},
           {"NodeNumber", "1"},
           {"LocalDisplay", "-1"},
           {"LoginTimeText", "14:30"},
           {"LoginMinute", "870"},
           {"TimesOn", "1"},
           {"LastDateOn", "01-01-80"},
       }},
      PcboardCase("PCBOARD.SYS with PCBOARD.DAT and the user file", "pcboard"),
      PcboardCase("PCBoard 14.8 PCBOARD.SYS with PCBOARD.DAT and the user file", "pcboard148"),
      {"USERS.SYS with the files beside it",
       "userssys",
       "users.sys",
       lintel::ReadUsersSys,
       nullptr,
       {
           {"DropFormat", Number(lintel::DropFormat::UsersSys)},
           {"PcbSysRecord", ReadFixture("userssys/PCBOARD.SYS")},
           {"UsersSysRecord", ReadFixture("userssys/USERS.SYS")},
           {"PcbDatPath", "PCBOARD.DAT"},
           {"BaudText", "9600"},
           {"FirstName", "JOHN"},
           {"MinutesAtEntry", "55"},
           {"Password from USERS.SYS", "SECRET"},
           {"MinutesUsed not from PCBOARD.SYS", "0"},
           {"UserName without its NULs", "JOHN DOE"},
           {"City", "SPRINGFIELD, OR"},
           {"DataPhone", "555-765-4321"},
           {"HomePhone", "555-123-4567"},
           {"ExpertText", "Y"},
           {"Protocol", "Z"},
           {"SecurityLevel", "100"},
           {"TimesOn", "40"},
           {"PageLength", "24"},
           {"Uploads", "7"},
           {"Downloads", "12"},
           {"Comment", "Likes slots"},
           {"PcbUsedToday", "15"},
           {"MessagesLeft, low 16 bits", "99"},
           {"LastDateOn from the user file", "12-24-93"},
           {"LastScanDate", "931223"},
           {"ExpirationDate", "991231"},
       }},
      {"Spitfire SFDOORS.DAT",
       "sfdoors",
       "SFDOORS.DAT",
       lintel::ReadSfdoorsDat,
       nullptr,
       {
           {"UserRecord", "5"},
           {"UserName", "John Doe"},
           {"Password", "SECRET"},
           {"FirstName", "John"},
           {"BaudText", "9600"},
           {"ComPortText", "1"},
           {"ComPort", "1"},
           {"MinutesAtEntry", "60"},
           {"SfLine8", "1234"},
           {"SfLine9", "C:\\SF\\"},
           {"SfAnsiText", "TRUE"},
           {"AnsiMode", "-1"},
           {"AnsiColor", "-1"},
           {"SecurityLevel", "100"},
           {"Uploads", "7"},
           {"Downloads", "12"},
           {"TimeAllowed", "90"},
           {"LoginSeconds", "34200"},
           {"LoginTimeText", "9:30"},
           {"LoginMinute stays the clock's", "870"},
           {"SfLine16", "0"},
           {"SfLine17", "FALSE"},
           {"SfLine20", "0"},
           {"ErrorCorrected", "-1"},
           {"SfLine22", "0"},
           {"NodeNumber", "2"},
           {"SfLine25", "0"},
           {"KbDownloadedToday", "100"},
           {"KbUploadedTotal", "1234"},
           {"KbDownloadedTotal", "5678"},
           {"HomePhone", "555-123-4567"},
           {"City", "Springfield, OR"},
           {"LocalDisplay", "-1"},
           {"LastDateOn", "12-23-26"},
           {"TimesOn", "1"},
       }},
      // The files real boards wrote (fixtures/boards): each read by its reader as the board meant
      // it (ENiGMA's DOOR32.SYS, handle -1, needs a stream option: board_files_test.cpp has it).
      // What each line holds, and how each goes back, is in board_files_test.cpp.
      {"Synchronet 3.22 DOOR.SYS, 31 lines",
       "boards/synchronet-3.22/DOOR31",
       "DOOR.SYS",
       lintel::ReadDoorSys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::DoorSys)}, {"UserName", "Dan Drop"}}},
      {"Synchronet 3.22 DOOR.SYS, 52 lines",
       "boards/synchronet-3.22/DOOR52",
       "DOOR.SYS",
       lintel::ReadDoorSys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::DoorSys)}, {"UserName", "Dan Drop"}}},
      {"Synchronet 3.22 DOOR32.SYS",
       "boards/synchronet-3.22/DOOR32",
       "DOOR32.SYS",
       lintel::ReadDoor32Sys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::Door32Sys)}, {"UserName", "Dan Drop"}}},
      {"Synchronet 3.22 CHAIN.TXT",
       "boards/synchronet-3.22/CHAIN",
       "CHAIN.TXT",
       lintel::ReadChainTxt,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::ChainTxt)}, {"UserName", "DAN DROP"}}},
      {"Synchronet 3.22 CALLINFO.BBS",
       "boards/synchronet-3.22/CALLINFO",
       "CALLINFO.BBS",
       lintel::ReadCallinfoBbs,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::CallinfoBbs)}, {"UserName", "Dan Drop"}}},
      {"Synchronet 3.22 DORINFO1.DEF",
       "boards/synchronet-3.22/DORINFO1",
       "DORINFO1.DEF",
       lintel::ReadDorinfoDef,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::DorinfoDef)}, {"UserName", "DAN DROP"}}},
      {"Synchronet 3.22 SFDOORS.DAT",
       "boards/synchronet-3.22/SFDOORS",
       "SFDOORS.DAT",
       lintel::ReadSfdoorsDat,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::SfdoorsDat)}, {"UserName", "Dan Drop"}}},
      {"Synchronet 3.22 PCBOARD.SYS with USERS.SYS, no PCBOARD.DAT",
       "boards/synchronet-3.22/PCBOARD",
       "PCBOARD.SYS",
       lintel::ReadPcboardSys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::PcboardSys)}, {"UserName", "Dan Drop"}}},
      {"WWIV 5.9 door.sys",
       "boards/wwiv-5.9",
       "door.sys",
       lintel::ReadDoorSys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::DoorSys)}, {"UserName", "John Doe"}}},
      {"WWIV 5.9 door32.sys",
       "boards/wwiv-5.9",
       "door32.sys",
       lintel::ReadDoor32Sys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::Door32Sys)}, {"UserName", "John Doe"}}},
      {"WWIV 5.9 chain.txt",
       "boards/wwiv-5.9",
       "chain.txt",
       lintel::ReadChainTxt,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::ChainTxt)}, {"UserName", "John Doe"}}},
      {"WWIV 5.9 callinfo.bbs",
       "boards/wwiv-5.9",
       "callinfo.bbs",
       lintel::ReadCallinfoBbs,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::CallinfoBbs)}, {"UserName", "John Doe"}}},
      {"WWIV 5.9 dorinfo1.def, an empty last name",
       "boards/wwiv-5.9",
       "dorinfo1.def",
       lintel::ReadDorinfoDef,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::DorinfoDef)}, {"UserName", "JOHNNY CALLER"}}},
      {"WWIV 5.9 pcboard.sys alone",
       "boards/wwiv-5.9",
       "pcboard.sys",
       lintel::ReadPcboardSys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::PcboardSys)}, {"UserName", "JOHNNY CALLER"}}},
      {"ENiGMA DOOR.SYS",
       "boards/enigma",
       "DOOR.SYS",
       lintel::ReadDoorSys,
       nullptr,
       {{"DropFormat", Number(lintel::DropFormat::DoorSys)}, {"UserName", "Sysop One"}}},
  };
}

// Walks the table with a fresh door for each row, in a fixed order: copy the fixture, adjust it if
// the row asks, read or start, then compare the fields. To cover another file it is enough to add
// a row to Cases.
TEST(ReadDropFiles, EachFormatFillsTheSession) {
  // The returned table lives until the loop ends, so the reference to each row stays valid.
  for (const ReaderCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    int fds[2];
    // Every row gets a connected pair, though only rows with a prepare step use it. This keeps the
    // loop free of special cases.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
      // The inner block destroys the door before the descriptors are closed below, so a door on
      // the socket never outlives it.
      FreshDoor t;
      t.CopyFixtures(c.fixture);
      // Must come after the copy, which would otherwise overwrite the prepared file.
      if (c.prepare != nullptr) {
        c.prepare(t, fds[0]);
      }
      // A row with a reader calls it directly with the file name. Without one, the door is
      // configured and started, so the format is recognised from the name and the line is opened
      // too. Either way an empty result means success, and anything else stops the test before
      // fields are compared.
      if (c.reader != nullptr) {
        ASSERT_EQ(t.Read(c.reader, c.drop), "");
      } else {
        t.Configure(c.drop);
        ASSERT_EQ(t.Start(), "");
      }
      for (const auto& [label, want] : c.fields) {
        // The label ends at its first blank or comma and the rest is a note for the reader of a
        // failure: "MessagesLeft, low 16 bits" looks up MessagesLeft. A label with neither is used
        // whole, because substr takes everything when nothing was found.
        const std::string field = label.substr(0, label.find_first_of(" ,"));
        const std::optional<std::string> got = Field(t, field);
        // Stops at a misspelt field name before the empty optional is dereferenced on the next
        // line.
        ASSERT_TRUE(got) << "no field " << field;
        // The marker is replaced by the descriptor of this row's socket, the number the prepare
        // step wrote into the file. The full label is printed, so the note shows which rule
        // failed.
        EXPECT_EQ(*got, want == kSocket ? std::to_string(fds[0]) : want) << label;
      }
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
