#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

// A send blocked on a full line looks at the carrier this often.
constexpr int kCarrierCheckMs = 250;

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void SetNonBlocking(int fd, int flags) {
  if (flags >= 0) {
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

// Raw 8-bit transfer with the line's speed and format left as the BBS set them. Carrier is
// watched through the modem-status lines, so the kernel's own carrier handling stays off
// (CLOCAL), and HUPCL is cleared so that closing the device does not hang up the modem.
termios RawLine(termios t, bool hardwareFlow) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  if (hardwareFlow) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: no byte reads as EAGAIN, a hang-up as 0
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

LinuxLine::LinuxLine(const LinuxOptions& options, SignalState& signals, OpenHook onOpen)
    : devices_(options.comDevices),
      stdio_(options.stdioLine),
      socketFd_(options.socketFd),
      telnetMode_(options.telnet),
      signals_(signals),
      onOpen_(std::move(onOpen)),
      stallSeconds_(options.stallSeconds),
      charset_(options.charset) {}

LinuxLine::~LinuxLine() {
  Close();
}

Status LinuxLine::Open(int port, int /*irq*/, bool hardwareFlow) {
  if (stdio_) {
    return OpenStdio();
  }
  if (socketFd_ >= 0) {
    return OpenSocket(socketFd_);
  }
  std::string device;
  if (auto it = devices_.find(port); it != devices_.end()) {
    device = it->second;
  } else if (port >= 1 && port <= 4) {
    device = "/dev/ttyS" + std::to_string(port - 1);
  } else {
    failure_ = "serial port " + std::to_string(port) + ": no device (give one with --com " +
               std::to_string(port) + "=DEVICE)";
    return Error{err::kDeviceUnavailable};
  }
  Close();
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    failure_ = "serial device " + device + ": " + std::strerror(e);
    return Error{ErrorCodeFromErrno(e), e};
  }
  termios found{};
  if (!isatty(fd) || tcgetattr(fd, &found) != 0) {
    failure_ = "serial device " + device + ": not a terminal device";
    close(fd);
    return Error{err::kDeviceUnavailable};
  }
  termios raw = RawLine(found, hardwareFlow);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    close(fd);
    return Error{err::kDeviceIoError};
  }
  // Given back without HUPCL too: the BBS expects its caller still connected after the door.
  found.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  savedTermios_ = found;
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);  // fails on a pseudo-terminal, which has no modem lines
  open_ = true;
  kind_ = LineKind::Serial;
  inFd_ = outFd_ = fd;
  hungUp_ = false;
  readable_ = true;
  buffer_.clear();
  telnet_.reset();
  if (onOpen_) {
    onOpen_(kind_, inFd_, outFd_);
  }
  return {};
}

Status LinuxLine::OpenStdio() {
  if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) {
    return Error{err::kDeviceUnavailable};
  }
  return OpenOn(LineKind::Stdio, 0, 1, TelnetFor(-1));
}

Status LinuxLine::OpenSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerLen = sizeof peer;
  if (fd < 0 || !IsSocket(fd) || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 ||
      type != SOCK_STREAM || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
    failure_ = "socket " + std::to_string(fd) + ": not an open, connected stream socket";
    return Error{err::kDeviceUnavailable};
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // programs the door runs must not hold the caller
  return OpenOn(LineKind::Socket, fd, fd, TelnetFor(fd));
}

LinuxLine::Telnet LinuxLine::TelnetFor(int socketFd) const {
  return SpeaksTelnet(telnetMode_, socketFd) ? Telnet::On : Telnet::Off;
}

Status LinuxLine::OpenStream(int inFd, int outFd, Telnet telnet) {
  if (fcntl(inFd, F_GETFL) < 0 || fcntl(outFd, F_GETFL) < 0) {
    return Error{err::kDeviceUnavailable};
  }
  return OpenOn(LineKind::Stream, inFd, outFd, telnet);
}

Status LinuxLine::OpenOn(LineKind kind, int inFd, int outFd, Telnet telnet) {
  Close();
  kind_ = kind;
  inFd_ = inFd;
  outFd_ = outFd;
  hungUp_ = false;
  readable_ = true;
  buffer_.clear();
  // Both read before either is changed: stdin and stdout are often one open file, shared with
  // the BBS, and must get back the flags they came with.
  savedInFlags_ = fcntl(inFd, F_GETFL);
  savedOutFlags_ = outFd == inFd ? -1 : fcntl(outFd, F_GETFL);
  socketIo_ = IsSocket(inFd) && IsSocket(outFd);
  waitsInRead_ = false;
  readTimeoutSet_ = false;
  savedReadTimeout_.reset();
  if (socketIo_) {
    timeval own{};
    socklen_t len = sizeof own;
    waitsInRead_ = savedInFlags_ >= 0 && (savedInFlags_ & O_NONBLOCK) == 0 &&
                   getsockopt(inFd, SOL_SOCKET, SO_RCVTIMEO, &own, &len) == 0;
    if (waitsInRead_) {
      savedReadTimeout_ = own;
      readTimeoutSet_ = own.tv_sec != 0 || own.tv_usec != 0;
    }
  } else {
    SetNonBlocking(inFd, savedInFlags_);
    SetNonBlocking(outFd, savedOutFlags_);
  }
  termios found{};
  if (isatty(inFd) && tcgetattr(inFd, &found) == 0) {
    // A BBS that relays a pseudo-terminal: the caller's keys must come one by one, unechoed.
    savedTermios_ = found;
    termios raw = RawLine(found, false);
    raw.c_cflag = found.c_cflag;
    tcsetattr(inFd, TCSANOW, &raw);
  }
  if (IsSocket(outFd)) {
    KeepAlive(outFd);
  }
  open_ = true;
  if (telnet == Telnet::On) {
    telnet_.emplace();
    WriteAll(telnet_->Greeting());
  } else {
    telnet_.reset();
  }
  if (onOpen_) {
    onOpen_(kind_, inFd_, outFd_);
  }
  return {};
}

void LinuxLine::Close() {
  if (!open_) {
    return;
  }
  Restore();
  // Inherited descriptors (stdio, a socket) stay open, so that the line can be opened again.
  if (kind_ == LineKind::Serial || kind_ == LineKind::Stream) {
    if (inFd_ >= 0) {
      close(inFd_);
    }
    if (outFd_ >= 0 && outFd_ != inFd_) {
      close(outFd_);
    }
  }
  inFd_ = outFd_ = -1;
  open_ = false;
  buffer_.clear();
  telnet_.reset();
}

int LinuxLine::pollFd() const {
  if (!open_ || hungUp_ || !buffer_.empty()) {
    return -1;
  }
  return inFd_;
}

int LinuxLine::pausePollFd() const {
  if (!open_ || hungUp_ || buffer_.room() == 0) {
    return -1;
  }
  return inFd_;
}

void LinuxLine::Fill() {
  if (!open_ || hungUp_ || inFd_ < 0 || !readable_ || !buffer_.empty()) {
    return;
  }
  while (ReadOnce(false)) {
  }
}

void LinuxLine::FillWaiting(double seconds) {
  if (!WaitsInRead()) {
    return;
  }
  // The read waits with no timeout of its own: a timeout would arm a kernel timer on every
  // read, where the alarm is set once for a run of waits.
  if (readTimeoutSet_) {
    const timeval none{};
    readTimeoutSet_ = setsockopt(inFd_, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none) != 0;
  }
  // Disarmed however the read ends (a telnet reply that stalls may end the door). A signal that
  // cut it short left the socket the least timeout, taken away at once: the board's socket is
  // not left with it, even by a door that is killed later.
  struct Armed {
    LinuxLine& line;
    ~Armed() {
      line.signals_.CutReadsShortOn(-1);
      if (line.signals_.TakeReadCut() && line.inFd_ >= 0) {
        const timeval none{};
        setsockopt(line.inFd_, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
      }
    }
  } armed{*this};
  signals_.CutReadsShortOn(inFd_);
  signals_.AlarmWithin(seconds);
  if (!signals_.ReadsCutShort()) {  // a signal that came before the cut was armed
    ReadOnce(true);
  }
}

void LinuxLine::TakeIn() {
  if (!open_ || hungUp_ || inFd_ < 0 || !readable_ || buffer_.room() == 0) {
    return;
  }
  while (ReadOnce(false)) {
  }
}

bool LinuxLine::ReadOnce(bool wait) {
  char raw[kReceiveBuffer];
  // No more than the buffer has room for: what is left waits in the kernel (neither the
  // character set nor telnet makes bytes longer).
  const std::size_t want = std::min(sizeof raw, buffer_.room());
  ssize_t n = 0;
  do {
    n = socketIo_ ? recv(inFd_, raw, want, wait ? 0 : MSG_DONTWAIT) : read(inFd_, raw, want);
  } while (n < 0 && errno == EINTR && !wait);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    readable_ = false;  // nothing there, or a wait that ran out or was cut short
    return false;
  }
  if (n <= 0) {
    hungUp_ = true;  // end of file, or the device or connection failed
    return false;
  }
  // When the bytes came, for the door's escape sequences: a clock read, no system call.
  const double at = MonotonicSeconds();
  // A read that got less than it asked for took everything the kernel had.
  readable_ = static_cast<std::size_t>(n) == want;
  const std::string_view got(raw, static_cast<std::size_t>(n));
  if (telnet_) {
    std::string reply;
    buffer_.Append(charset_.In(telnet_->Input(got, reply)), at);
    if (!reply.empty()) {
      WriteAll(reply);
    }
  } else {
    buffer_.Append(charset_.In(got), at);
  }
  return buffer_.empty() && readable_;  // a block of telnet commands alone reads on
}

void LinuxLine::FlushInput() {
  buffer_.clear();
  if (!open_ || hungUp_) {
    return;
  }
  if (isatty(inFd_)) {
    tcflush(inFd_, TCIFLUSH);
  }
  // Whatever else has arrived goes too (telnet commands in it are still answered).
  readable_ = true;
  while (readable_ && open_ && !hungUp_ && inFd_ >= 0) {
    Fill();
    buffer_.clear();
  }
}

bool LinuxLine::DataWaiting() {
  Fill();
  return !buffer_.empty() && !CarrierLost();
}

std::uint8_t LinuxLine::ReadByte() {
  Fill();
  return buffer_.Pop();
}

bool LinuxLine::ModemCarrier() {
  int status = 0;
  if (ioctl(inFd_, TIOCMGET, &status) != 0) {
    return true;  // no modem-status lines (a pseudo-terminal): carrier is the device itself
  }
  return (status & TIOCM_CD) != 0;
}

bool LinuxLine::WatchesModem() {
  int status = 0;
  return open_ && kind_ == LineKind::Serial && !hungUp_ && ioctl(inFd_, TIOCMGET, &status) == 0;
}

bool LinuxLine::CarrierLost() {
  if (!open_) {
    return false;
  }
  // A hang-up behind bytes still buffered is found once they are read, or by the next send.
  Fill();
  if (hungUp_) {
    return true;
  }
  return kind_ == LineKind::Serial && !ModemCarrier();
}

bool LinuxLine::Send(std::string_view bytes) {
  if (!open_ || CarrierLost()) {
    return false;
  }
  // CP437 and a telnet run without a 255 go out as they are, uncopied.
  std::string encoded;
  std::string_view out = bytes;
  if (!charset_.PassesThrough()) {
    encoded = charset_.Out(bytes);
    out = encoded;
  }
  const bool escape = telnet_ && out.find(static_cast<char>(0xff)) != std::string_view::npos;
  const bool sent = escape ? WriteAll(TelnetFilter::Escape(out)) : WriteAll(out);
  if (onSent_) {
    onSent_(out, !charset_.PassesThrough());
  }
  return sent;
}

bool LinuxLine::WriteAll(std::string_view bytes) {
  double stalledSince = -1;
  while (!bytes.empty()) {
    if (hungUp_ || outFd_ < 0) {
      return false;
    }
    const ssize_t n = socketIo_ ? send(outFd_, bytes.data(), bytes.size(), MSG_DONTWAIT)
                                : write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalledSince = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Room room = WaitForRoom(stalledSince);
      if (room == Room::Lost) {
        return false;
      }
      if (room == Room::Drop) {
        return true;
      }
      continue;
    }
    hungUp_ = true;  // EPIPE, ECONNRESET, EIO: the far end is gone
    return false;
  }
  return true;
}

void LinuxLine::Restore() {
  if (savedTermios_ && inFd_ >= 0) {
    if (Drain()) {
      tcsetattr(inFd_, TCSADRAIN, &*savedTermios_);  // only the UART's own FIFO is left
    } else {
      tcsetattr(inFd_, TCSANOW, &*savedTermios_);
    }
  }
  savedTermios_.reset();
  if (inFd_ >= 0 && savedReadTimeout_) {
    setsockopt(inFd_, SOL_SOCKET, SO_RCVTIMEO, &*savedReadTimeout_, sizeof *savedReadTimeout_);
  }
  savedReadTimeout_.reset();
  waitsInRead_ = false;
  if (inFd_ >= 0 && savedInFlags_ >= 0) {
    fcntl(inFd_, F_SETFL, savedInFlags_);
  }
  if (outFd_ >= 0 && savedOutFlags_ >= 0) {
    fcntl(outFd_, F_SETFL, savedOutFlags_);
  }
  savedInFlags_ = savedOutFlags_ = -1;
}

bool LinuxLine::Drain() {
  for (;;) {
    int queued = 0;
    if (ioctl(inFd_, TIOCOUTQ, &queued) != 0 || queued <= 0) {
      return true;
    }
    if (hungUp_ || signals_.HangupRequested() || (kind_ == LineKind::Serial && !ModemCarrier())) {
      tcflush(inFd_, TCOFLUSH);
      return false;
    }
    timespec step{0, kCarrierCheckMs * 1000000L};
    signals_.Poll(nullptr, 0, &step);
  }
}

void LinuxLine::SetDtr(bool raised) {
  if (!open_) {
    return;
  }
  if (kind_ == LineKind::Serial) {
    int dtr = TIOCM_DTR;
    ioctl(inFd_, raised ? TIOCMBIS : TIOCMBIC, &dtr);
    return;
  }
  if (!raised) {
    HangUp();
  }
}

void LinuxLine::HangUp() {
  if (hungUp_ && inFd_ < 0) {
    return;
  }
  Restore();
  for (int fd : {inFd_, outFd_}) {
    if (fd >= 0 && IsSocket(fd)) {
      shutdown(fd, SHUT_RDWR);  // the far end sees the end even if another process holds it
    }
  }
  if (kind_ == LineKind::Stdio) {
    // Standard input and output stay valid descriptors, so nothing else is opened on them.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      close(null);
    }
  } else if (kind_ == LineKind::Stream) {
    close(inFd_);
    if (outFd_ != inFd_) {
      close(outFd_);
    }
  }
  inFd_ = outFd_ = -1;
  hungUp_ = true;
  buffer_.clear();
}

}  // namespace lintel::platform
