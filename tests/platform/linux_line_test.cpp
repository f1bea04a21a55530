#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/descriptor.h"
#include "platform/linux/linux_parts.h"
#include "platform/linux/node_console/protocol.h"
#include "support/loopback.h"
#include "support/pseudo_terminal.h"
#include "support/test_door.h"

namespace lintel::platform {
namespace {

using testing_support::PseudoTerminal;

// Reads from `fd` until `count` bytes came or the far end closed; blocks (no time-outs).
std::string ReadBytes(int fd, std::size_t count) {
  std::string got;
  while (got.size() < count) {
    char buf[256];
    ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) {
      break;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Collects what the line delivers until `count` bytes came, waiting on the platform.
std::string Receive(LinuxPlatform& p, std::size_t count) {
  std::string got;
  while (got.size() < count && !p.line().CarrierLost()) {
    p.Wait(-1, WakeOn::KeysAndLine);
    while (p.line().DataWaiting()) {
      got += static_cast<char>(p.line().ReadByte());
    }
  }
  return got;
}

LinuxOptions Headless() {
  LinuxOptions o;
  o.console = "none";
  return o;
}

std::string Telnet(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(telnet::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST(LinuxLine, SerialDeviceOnAPseudoTerminal) {
  PseudoTerminal pty;
  LinuxOptions o = Headless();
  o.comDevices[1] = pty.slavePath();
  LinuxPlatform p(o);
  Line& line = p.line();
  ASSERT_TRUE(line.Open(1, 0, true).ok());
  EXPECT_TRUE(line.IsOpen());
  EXPECT_FALSE(line.CarrierLost());
  EXPECT_FALSE(line.DataWaiting());
  EXPECT_EQ(line.ReadByte(), 0);

  // Raw 8-bit both ways, nothing added or translated.
  ASSERT_TRUE(line.Send("hi\r\n\xff\x1b[0m"));
  EXPECT_EQ(pty.ReadUntil("[0m"), "hi\r\n\xff\x1b[0m");
  pty.Write("ab\r\x03\xfe");
  EXPECT_EQ(Receive(p, 5), "ab\r\x03\xfe");

  // Closing and opening again must not hang up a modem: HUPCL is off.
  int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave, &t);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  line.Close();
  EXPECT_FALSE(line.IsOpen());
  ASSERT_TRUE(line.Open(1, 0, false).ok());
  ASSERT_TRUE(line.Send("again"));
  EXPECT_EQ(pty.ReadUntil("again"), "again");

  // The far end going away is carrier loss, and a send then stops at once.
  pty.CloseMaster();
  close(slave);
  p.Wait(5, WakeOn::KeysAndLine);  // a wait sees the hang-up
  EXPECT_TRUE(line.CarrierLost());
  EXPECT_FALSE(line.DataWaiting());
  EXPECT_FALSE(line.Send("lost"));
}

TEST(LinuxLine, ReceiveBufferHoldsAtMost1024Bytes) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  SignalState signals;
  LinuxLine line(Headless(), signals, {});
  ASSERT_TRUE(line.OpenStream(sv[0], sv[0], LinuxLine::Telnet::Off).ok());
  std::string burst(1500, 'x');
  ASSERT_EQ(write(sv[1], burst.data(), burst.size()), 1500);
  line.Fill();
  EXPECT_EQ(line.pollFd(), -1);  // full: nothing to wait for until the door reads
  std::size_t n = 0;
  while (line.DataWaiting()) {
    line.ReadByte();
    ++n;
  }
  // The first read took 1024; the rest came in as room was made.
  EXPECT_EQ(n, 1500u);
  close(sv[1]);
}

// The caller's own connection to the board's listening port (WWIV's %H, Magicka's socket).
TEST(LinuxLine, SocketSpeaksTelnet) {
  testing_support::LoopbackPair pair;
  testing_support::MakeLoopbackPair(pair, testing_support::Listener::KeptOpen);
  const int sv[2] = {pair.door, pair.far};
  LinuxPlatform p(Headless());
  Line& line = p.line();
  ASSERT_TRUE(line.OpenSocket(sv[0]).ok());
  const std::string greeting =
      Telnet(telnet::kWill, telnet::kOptEcho) + Telnet(telnet::kWill, telnet::kOptSga);
  EXPECT_EQ(ReadBytes(sv[1], greeting.size()), greeting);

  // A 255 in the door's text goes out doubled.
  ASSERT_TRUE(
      line.Send("a\xff"
                "b"));
  EXPECT_EQ(ReadBytes(sv[1], 4),
            "a\xff\xff"
            "b");

  // A negotiation split across two writes is consumed, never typed; its answer goes back.
  const std::string willEcho = Telnet(telnet::kWill, telnet::kOptEcho);
  ASSERT_EQ(write(sv[1], willEcho.data(), 2), 2);
  EXPECT_FALSE(line.DataWaiting());  // a socket pair delivers at once: the bytes are read
  ASSERT_EQ(write(sv[1], "\x01x\xff\xffy", 5), 5);
  EXPECT_EQ(Receive(p, 3), "x\xffy");
  EXPECT_EQ(ReadBytes(sv[1], 3), Telnet(telnet::kDont, telnet::kOptEcho));

  // Dropping DTR hangs the connection up: the far end sees the end of the stream.
  line.SetDtr(false);
  char c;
  EXPECT_EQ(read(sv[1], &c, 1), 0);
  EXPECT_TRUE(line.CarrierLost());
  EXPECT_FALSE(line.Send("gone"));
  line.Close();
}

// Telnet only where the stream carries it, or where --telnet says so. On a stream that is not
// telnet nothing is negotiated, a 255 goes out once, and the caller's 255 is a byte.
TEST(LinuxLine, TelnetOnlyWhereTheStreamCarriesIt) {
  using testing_support::Listener;
  using T = LaunchSettings::Telnet;
  enum class Stream { SocketPair, Relay, CallersConnection };
  struct Case {
    const char* name;
    Stream stream;
    T flag;
    bool telnet;
  };
  const Case cases[] = {
      {"a board's socket pair (ViSiON/3's fd 3)", Stream::SocketPair, T::Auto, false},
      {"a loopback relay whose listener is closed (Synchronet)", Stream::Relay, T::Auto, false},
      {"the caller's own connection (WWIV's %H)", Stream::CallersConnection, T::Auto, true},
      {"a socket pair with --telnet on", Stream::SocketPair, T::On, true},
      {"the caller's connection with --telnet off", Stream::CallersConnection, T::Off, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2] = {-1, -1};
    testing_support::LoopbackPair pair;
    if (c.stream == Stream::SocketPair) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    } else {
      MakeLoopbackPair(pair, c.stream == Stream::Relay ? Listener::Closed : Listener::KeptOpen);
      sv[0] = pair.door;
      sv[1] = pair.far;
    }
    EXPECT_EQ(SocketCarriesTelnet(sv[0]), c.stream == Stream::CallersConnection);
    LinuxOptions o = Headless();
    o.telnet = c.flag;
    LinuxPlatform p(o);
    Line& line = p.line();
    ASSERT_TRUE(line.OpenSocket(sv[0]).ok());
    const std::string greeting =
        Telnet(telnet::kWill, telnet::kOptEcho) + Telnet(telnet::kWill, telnet::kOptSga);
    ASSERT_TRUE(
        line.Send("a\xff"
                  "b"));
    const std::string out = c.telnet ? greeting +
                                           "a\xff\xff"
                                           "b"
                                     : std::string(
                                           "a\xff"
                                           "b");
    EXPECT_EQ(ReadBytes(sv[1], out.size()), out);

    // The caller's bytes: a negotiation to telnet, three bytes of data to a raw stream.
    const std::string typed = Telnet(telnet::kDo, telnet::kOptBinary) + "x";
    ASSERT_EQ(write(sv[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(Receive(p, c.telnet ? 1 : typed.size()), c.telnet ? "x" : typed);
    if (c.telnet) {
      EXPECT_EQ(ReadBytes(sv[1], 3), Telnet(telnet::kWill, telnet::kOptBinary));
    }
    // Nothing more went to the caller: no answer, no late negotiation.
    line.Close();
    shutdown(sv[0], SHUT_WR);
    char rest[16];
    EXPECT_EQ(read(sv[1], rest, sizeof rest), 0);
    if (c.stream == Stream::SocketPair) {
      close(sv[0]);
      close(sv[1]);
    }
  }
}

TEST(LinuxLine, Utf8CallerOnTelnet) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  LinuxOptions o = Headless();
  o.telnet = LaunchSettings::Telnet::On;  // a socket pair carries telnet only when told
  o.charset = Charset::Utf8;
  LinuxPlatform p(o);
  Line& line = p.line();
  ASSERT_TRUE(line.OpenSocket(sv[0]).ok());
  const std::string greeting =
      Telnet(telnet::kWill, telnet::kOptEcho) + Telnet(telnet::kWill, telnet::kOptSga);
  EXPECT_EQ(ReadBytes(sv[1], greeting.size()), greeting);

  // Glyphs go out as UTF-8 (the telnet layer sees no 255 to double), sequences as they are.
  ASSERT_TRUE(line.Send("\xDB\x1b[0m\xFF"));
  const std::string want = "\u2588\x1b[0m\u00A0";
  EXPECT_EQ(ReadBytes(sv[1], want.size()), want);

  // A character split between two packets, with a negotiation between, arrives as one byte.
  const std::string typed = "\xC3" + Telnet(telnet::kWill, telnet::kOptEcho) + "\xA9x";
  ASSERT_EQ(write(sv[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(Receive(p, 2), "\x82x");
  EXPECT_EQ(line.charset(), Charset::Utf8);
  line.Close();
  close(sv[0]);
  close(sv[1]);
}

TEST(LinuxLine, CarrierLostWhenTheFarEndCloses) {
  struct Case {
    const char* name;
    bool socket;
  };
  for (const Case& c : {Case{"socket", true}, Case{"pipes", false}}) {
    SCOPED_TRACE(c.name);
    int toDoor[2];
    int fromDoor[2];
    if (c.socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, toDoor), 0);
      fromDoor[0] = toDoor[1];
      fromDoor[1] = toDoor[0];
    } else {
      ASSERT_EQ(pipe(toDoor), 0);
      ASSERT_EQ(pipe(fromDoor), 0);
    }
    const int farWrite = toDoor[1];
    const int farRead = fromDoor[0];
    LinuxPlatform p(Headless());
    ASSERT_TRUE(p.linuxLine().OpenStream(toDoor[0], fromDoor[1], LinuxLine::Telnet::Off).ok());
    ASSERT_TRUE(p.line().Send("hello"));
    EXPECT_EQ(ReadBytes(farRead, 5), "hello");
    ASSERT_EQ(write(farWrite, "ok", 2), 2);
    EXPECT_EQ(Receive(p, 2), "ok");
    EXPECT_FALSE(p.line().CarrierLost());

    // Bytes sent just before the hang-up still come in; then a wait finds the hang-up.
    ASSERT_EQ(write(farWrite, "bye", 3), 3);
    close(farWrite);
    if (!c.socket) {
      close(farRead);
    }
    EXPECT_EQ(Receive(p, 3), "bye");
    p.Wait(-1, WakeOn::KeysAndLine);
    EXPECT_TRUE(p.line().CarrierLost());
    EXPECT_FALSE(p.line().Send("more"));
  }
}

// A caller's TCP peer that vanishes without a FIN is found: the line's socket, inherited or
// connected by the door, sends keep-alive probes and gives unacknowledged output up at the
// stall limit.
TEST(LinuxLine, TcpSocketsGetKeepAliveAndTheStallLimit) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 2), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  auto option = [](int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    return getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
  };
  for (const bool inherited : {true, false}) {
    SCOPED_TRACE(inherited ? "an inherited socket" : "a connection the door makes");
    LinuxOptions o = Headless();
    o.stallSeconds = 7;
    SignalState signals;
    int opened = -1;  // the descriptor the line writes to
    LinuxLine line(o, signals, [&](LineKind, int, int outFd) { opened = outFd; });
    int fd = -1;
    int peer = -1;
    if (inherited) {
      const int board = socket(AF_INET, SOCK_STREAM, 0);
      ASSERT_EQ(connect(board, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      peer = accept(listener, nullptr, nullptr);
      ASSERT_GE(peer, 0);
      fd = board;
      ASSERT_TRUE(line.OpenSocket(fd).ok());
    } else {
      ASSERT_TRUE(line.OpenConnect("127.0.0.1:" + port).ok());
      peer = accept(listener, nullptr, nullptr);
      ASSERT_GE(peer, 0);
      fd = opened;
    }
    ASSERT_EQ(opened, fd);
    EXPECT_EQ(option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_GT(option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 0);
    EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 7000);
    line.Close();
    close(peer);
  }
  close(listener);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// On a socket the BBS hands over blocking, with nothing else to wait for but the node
// console's listening socket, a wait is one read with the socket's receive timeout. It must
// still end as a poll would: on the caller's bytes, at its limit, at once on a hang-up signal,
// with or without a limit (a signal makes a read with no timeout restart, not end), and when a
// sysop connects to the node console, also one who connected before the first such wait. A
// wait ended at its limit leaves the next one whole, and the socket without the timeout that
// ended it (a door killed then would leave the board's socket so).
TEST(LinuxLine, AWaitOnABlockingSocketEndsAsAPollWould) {
  enum class During { Nothing, Bytes, Hangup, Connect, ConnectedBefore };
  struct Case {
    const char* name;
    double limit;
    During during;
    double atLeast, atMost;  // seconds each wait takes
    int waits;
  };
  const Case cases[] = {
      {"nothing comes", 1.0, During::Nothing, 0.99, 1.5, 2},
      {"the caller types", 30, During::Bytes, 0.05, 1.0, 1},
      {"a hang-up signal", 30, During::Hangup, 0.05, 1.0, 1},
      {"a hang-up signal, no limit", -1, During::Hangup, 0.05, 1.0, 1},
      {"a sysop connects", 30, During::Connect, 0.05, 1.0, 1},
      {"a sysop connected before the first such wait", 30, During::ConnectedBefore, 0, 1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    testing_support::TempDir game;
    LinuxOptions o = Headless();
    o.baseDir = game.path();
    LinuxPlatform p(o);
    NodeReport report;
    report.node = 1;
    p.Report(report);
    ASSERT_TRUE(p.line().OpenSocket(sv[0]).ok());
    const int sysop = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un console{};
    console.sun_family = AF_UNIX;
    const std::string path = node_console::SocketPath(game.path(), 1);
    ASSERT_LT(path.size(), sizeof console.sun_path);
    path.copy(console.sun_path, path.size());
    p.Wait(0, WakeOn::KeysAndLine);  // takes in the peer's answer to the telnet greeting
    if (c.during == During::ConnectedBefore) {
      ASSERT_EQ(connect(sysop, reinterpret_cast<sockaddr*>(&console), sizeof console), 0);
    }
    const pthread_t waiter = pthread_self();
    std::atomic<bool> waited{false};
    std::thread far([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (c.during == During::Bytes) {
        EXPECT_EQ(write(sv[1], "k", 1), 1);
      } else if (c.during == During::Connect) {
        EXPECT_EQ(connect(sysop, reinterpret_cast<sockaddr*>(&console), sizeof console), 0);
      } else if (c.during == During::Hangup) {
        pthread_kill(waiter, SIGTERM);
        // A wait the signal did not end is ended late, so that the test fails, not hangs.
        for (int i = 0; i < 200 && !waited; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!waited) {
          shutdown(sv[1], SHUT_WR);
        }
      }
    });
    for (int i = 0; i < c.waits; ++i) {
      const auto start = std::chrono::steady_clock::now();
      p.Wait(c.limit, WakeOn::KeysAndLine);
      const double took = SecondsSince(start);
      EXPECT_GE(took, c.atLeast) << "wait " << i;
      EXPECT_LE(took, c.atMost) << "wait " << i;
    }
    waited = true;
    far.join();
    EXPECT_EQ(p.HangupRequested(), c.during == During::Hangup);
    EXPECT_EQ(p.line().DataWaiting(), c.during == During::Bytes);
    timeval left{1, 0};
    socklen_t size = sizeof left;
    ASSERT_EQ(getsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &left, &size), 0);
    EXPECT_EQ(left.tv_sec, 0);
    EXPECT_EQ(left.tv_usec, 0);
    close(sysop);
    close(sv[1]);
  }
}

// What the caller sends while the door pauses (waits for local keys only) is taken in as it
// comes, each read's bytes with their time, on a socket handed over blocking (the wait is a
// read) and on one that is not (the wait is a poll).
TEST(LinuxLine, BytesThatComeInAPauseKeepTheirArrival) {
  for (const bool blocking : {true, false}) {
    SCOPED_TRACE(blocking ? "blocking socket" : "non-blocking socket");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    if (!blocking) {
      fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    }
    testing_support::TempDir game;
    LinuxOptions o = Headless();
    o.baseDir = game.path();
    LinuxPlatform p(o);
    ASSERT_TRUE(p.line().OpenSocket(sv[0]).ok());
    const auto start = std::chrono::steady_clock::now();
    std::thread far([&] {
      for (const auto& [atMs, byte] : {std::pair{50, "\x1b"}, {650, "["}, {1250, "r"}}) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(atMs));
        EXPECT_EQ(write(sv[1], byte, 1), 1);
      }
    });
    // A 1.5-second pause, as the door makes it: waits that wake on local keys only.
    for (double left = 1.5; left > 0; left = 1.5 - SecondsSince(start)) {
      p.Wait(left, WakeOn::Keys);
    }
    far.join();
    std::string got;
    std::vector<double> came;
    while (p.line().DataWaiting()) {
      got += static_cast<char>(p.line().ReadByte());
      came.push_back(p.line().LastArrival());
    }
    ASSERT_EQ(got, "\x1b[r");
    EXPECT_GT(came[1] - came[0], 0.5);
    EXPECT_GT(came[2] - came[1], 0.5);
    EXPECT_LT(came[2] - came[0], 1.4);
    close(sv[1]);
  }
}

// A hang-up signal that comes after the wait looked for one but before its read began cuts
// the read short too.
TEST(LinuxSignals, AHangupSignalCutsShortAReadAboutToBegin) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const timeval limit{5, 0};
  ASSERT_EQ(setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
  SignalState signals;
  signals.UnblockHangups();
  signals.CutReadsShortOn(sv[0]);
  ASSERT_EQ(raise(SIGTERM), 0);  // let through: handled at once
  ASSERT_TRUE(signals.HangupRequested());
  const auto start = std::chrono::steady_clock::now();
  char byte = 0;
  EXPECT_EQ(recv(sv[0], &byte, 1, 0), -1);
  EXPECT_LT(SecondsSince(start), 1.0);
  signals.CutReadsShortOn(-1);
  close(sv[0]);
  close(sv[1]);
}

TEST(LinuxLine, OpenSocketRefusesWhatIsNoConnectedSocket) {
  LinuxPlatform p(Headless());
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
  struct Case {
    const char* name;
    int fd;
  };
  const Case cases[] = {{"minus one", -1},
                        {"closed descriptor", 999},
                        {"pipe", pipeFds[0]},
                        {"regular file", fileno(file)},
                        {"unconnected socket", unconnected}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = p.line().OpenSocket(c.fd);
    EXPECT_EQ(s.code(), err::kDeviceUnavailable);
    EXPECT_FALSE(p.line().IsOpen());
  }
  std::fclose(file);
  close(pipeFds[0]);
  close(pipeFds[1]);
  close(unconnected);
}

TEST(LinuxLine, OpenErrorsMapToDoorCodes) {
  LinuxOptions o = Headless();
  o.comDevices[1] = "/nonexistent/ttyX";
  o.comDevices[2] = "/dev/null";  // opens, but is no serial device
  LinuxPlatform p(o);
  EXPECT_EQ(p.line().Open(1, 0, false).code(), err::kFileNotFound);
  EXPECT_EQ(p.line().Open(2, 0, false).code(), err::kDeviceUnavailable);
  EXPECT_EQ(p.line().Open(9, 0, false).code(), err::kDeviceUnavailable);  // no device for 9
}

}  // namespace
}  // namespace lintel::platform
