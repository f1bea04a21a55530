/*
 * Checks the door's routines below the input line: the block-letter banner, type-ahead, pauses,
 * the serial driver, and how RunDoor turns exceptions into logged errors. Each test builds its own
 * TestDoor, whose clock, keys, line and screen are simulated, so time passes only through waits
 * and a hang-up is one call. The pause tests therefore measure exact durations and also count
 * waits, which tells a sleeping routine from a polling one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "door/serial.h"
#include "support/test_door.h"

namespace {

using lintel::platform::LocalKey;
using testing_support::TestDoor;

TEST(BigText, ErrorBannerCoversFortyEightColumnsAndEightRows) {
  TestDoor t;
  // Six characters of eight columns each start at column 15 and so reach column 62; eight rows
  // from row 8 end at row 15.
  t.door.BigText("ERROR!", "", 8, 15, lintel::Door::MakeAttribute(12, 0));
  // The minima start above and the maxima below any screen position, so the first block found
  // replaces them all.
  int minRow = 99, maxRow = 0, minCol = 99, maxCol = 0, set = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const auto cell = t.screen().at(r, c);
      if (cell.ch == 219) {
        EXPECT_EQ(cell.attr, 12);
        ++set;
        minRow = std::min(minRow, r);
        maxRow = std::max(maxRow, r);
        minCol = std::min(minCol, c);
        maxCol = std::max(maxCol, c);
      }
    }
  }
  EXPECT_GT(set, 60);
  EXPECT_GE(minRow, 8);
  EXPECT_LE(maxRow, 15);
  EXPECT_GE(minCol, 15);
  EXPECT_LE(maxCol, 62);
  EXPECT_GT(maxCol, 54);  // the "!" stands in the last block of eight
  // Cleared bits leave cells untouched; a fill character replaces the block.
  t.screen().Put(8, 15, {'z', 7});
  t.door.BigText("", "#", 1, 1, 7);
  t.door.BigText("I", "#", 1, 1, 14);
  EXPECT_EQ(t.screen().at(8, 15).ch, 'z');
  bool hashes = false;
  for (int c = 1; c <= 8; ++c) {
    hashes = hashes || t.screen().at(3, c).ch == '#';
  }
  EXPECT_TRUE(hashes);
}

TEST(LocalRoutines, TypeAheadKeepsTheFirstKeysAndNeverHoldsASysopKeyBack) {
  TestDoor t;
  t.door.state.sysopKeysEnabled = true;
  const std::int16_t printer = t.door.session.PrinterFlag;
  // 500 keys more than the queue holds, so the overflow is certain to happen before F3 arrives.
  for (std::size_t i = 0; i < lintel::FrameworkState::kTypeAhead + 500; ++i) {
    t.keys().Press(LocalKey::Char(static_cast<std::uint8_t>('a' + i % 26)));
  }
  t.keys().Press(LocalKey::Sysop(lintel::platform::SysopKey::F3));
  t.door.Pump();
  EXPECT_EQ(t.door.state.pendingKeys.size(), lintel::FrameworkState::kTypeAhead);
  EXPECT_EQ(t.door.state.pendingKeys.front(), LocalKey::Char('a'));
  // The last key kept is number kTypeAhead - 1 counted from 0: when full, the queue drops the new
  // keys and not the old ones.
  EXPECT_EQ(t.door.state.pendingKeys.back(),
            LocalKey::Char(
                static_cast<std::uint8_t>('a' + (lintel::FrameworkState::kTypeAhead - 1) % 26)));
  EXPECT_NE(t.door.session.PrinterFlag, printer);  // F3 behind them all still acted
}

TEST(LocalRoutines, AttributesAndVersion) {
  EXPECT_EQ(lintel::Door::MakeAttribute(12, 0), 12);
  // Foreground plus 16 times background: 15 + 16 = 31.
  EXPECT_EQ(lintel::Door::MakeAttribute(15, 1), 31);
  TestDoor t;
  t.fake->fakeProcess().version = {0, 5};
  // A major version of 0 is raised to 1.
  EXPECT_EQ(t.door.DosVersion().major, 1);
}

TEST(LocalRoutines, PausesAreTimedByTheClock) {
  TestDoor t;
  lintel::platform::Clock& clock = t.fake->clock();
  double start = clock.Monotonic();
  t.door.TickWait(2);
  // A tick wait counts 18 ticks to the second, while the clock makes 18.2, so 2 seconds last 36 /
  // 18.2, about 1.978.
  EXPECT_NEAR(clock.Monotonic() - start, 2 * 18 / 18.2, 1e-6);

  t.keys().PressAfter(1, LocalKey::Char('x'));
  start = clock.Monotonic();
  t.door.PauseSeconds(5);
  EXPECT_NEAR(clock.Monotonic() - start, 1, 1e-6);  // the key ends it early

  start = clock.Monotonic();
  t.door.TickWait(2);  // a waiting key does not shorten a tick wait
  EXPECT_NEAR(clock.Monotonic() - start, 2 * 18 / 18.2, 1e-6);
  EXPECT_LT(t.fake->waits(), 10);  // blocking waits, no spinning
  start = clock.Monotonic();
  t.door.TickWait(0);
  // Exact equality holds because a wait of 0 returns without touching the clock.
  EXPECT_EQ(clock.Monotonic(), start);
}

TEST(LocalRoutines, APauseInsideTheTimeCheckBlocks) {
  TestDoor t;
  lintel::platform::Clock& clock = t.fake->clock();
  // The check is running (a pause inside its own handler) and its next turn falls inside the
  // pause: it cannot run, so the pause does not wake for it.
  t.door.state.timeCheckArmed = true;
  t.door.state.timeCheckRunning = true;
  t.door.state.nextTimeCheck = clock.Monotonic() + 0.5;
  const double start = clock.Monotonic();
  t.door.TickWait(2);
  EXPECT_NEAR(clock.Monotonic() - start, 2 * 18 / 18.2, 1e-6);
  // A pause that woke for the overdue check would find it due again each time and spin from 0.5
  // seconds to the end.
  EXPECT_LE(t.fake->waits(), 2);
}

TEST(SerialDriver, PortsAndInterruptLines) {
  struct Case {
    int port, irq, base, effectiveIrq;
  };
  // IRQ 0 asks for the usual line, 4 for ports 1 and 3 and 3 for ports 2 and 4; any other value is
  // kept. A port number such as 0x3220 is itself the base address.
  const Case cases[] = {{1, 0, 0x3F8, 4}, {2, 0, 0x2F8, 3}, {2, 5, 0x2F8, 5},
                        {3, 0, 0x3E8, 4}, {4, 0, 0x2E8, 3}, {0x3220, 7, 0x3220, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const lintel::UartSettings u = lintel::ComPortSettings(c.port, c.irq);
    EXPECT_EQ(u.base, c.base);
    EXPECT_EQ(u.irq, c.effectiveIrq);
  }
}

TEST(SerialDriver, PortZeroDisablesTheDriver) {
  TestDoor t;
  t.door.ComClose();
  // Clearing what was sent so far makes the final check cover only the calls made with port 0.
  t.line().ClearSent();
  t.door.ComOpen(0, 0, 8, 0, 0, 2);
  t.door.ComSendString("hello");
  t.line().HangUp();
  // A disabled driver reports no carrier loss even after the hang-up, so a door without a port is
  // not ended by it.
  EXPECT_EQ(t.door.ComCarrierLost(), 0);
  EXPECT_EQ(t.door.ComReadByte(), 0);
  EXPECT_EQ(t.line().sent(), "");
}

TEST(SerialDriver, CarrierLossRaisesTheEventAndStopsSends) {
  TestDoor t;
  t.line().Feed("ab");
  // Two bytes are waiting and the answer is 1: this is a yes or no, not a count.
  EXPECT_EQ(t.door.ComDataWaiting(), 1);
  EXPECT_EQ(t.door.ComReadByte(), 'a');
  t.door.ComFlushInput();
  EXPECT_EQ(t.door.ComReadByte(), 0);  // an empty buffer reads 0 at once
  t.line().HangUp();
  EXPECT_EQ(t.door.ComCarrierLost(), 1);
  t.door.ComSendString("lost");
  // The send itself notices the lost carrier: it raises the event and drops the text.
  EXPECT_TRUE(t.door.state.carrierLostRaised);
  EXPECT_EQ(t.line().sent(), "");
}

TEST(RunDoor, StandardFailuresEndThroughTheErrorPath) {
  struct Case {
    const char* name;
    std::function<void(lintel::Door&)> body;
    const char* logged;  // in LINTEL.ERR, or "" for none
  };
  // Running out of memory is logged as 7, an index out of range as 9 and any other standard
  // exception as 5. EndDoor also leaves by an exception, but that one is a normal end and logs
  // nothing.
  const Case cases[] = {
      {"normal end", [](lintel::Door& d) { d.EndDoor("N"); }, ""},
      {"out of memory", [](lintel::Door&) { throw std::bad_alloc(); }, "#  7  in"},
      {"index", [](lintel::Door&) { (void)std::string().at(3); }, "#  9  in"},
      {"other", [](lintel::Door&) { throw std::runtime_error("x"); }, "#  5  in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.door.session.DropFormat = lintel::DropFormat::Door32Sys;
    // RunDoor returns 0 after a failure too, so only the log tells the cases apart.
    EXPECT_EQ(lintel::RunDoor(t.door, c.body), 0);
    const std::string log = t.dir.Read("LINTEL.ERR");
    if (*c.logged == 0) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

}  // namespace
