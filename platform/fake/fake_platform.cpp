/*
 * Runs the door's surroundings from one scripted clock, so a test passes without real time going
 * by. Keys and caller bytes are queued with the epoch time they arrive at and can be read once the
 * clock has reached it. Wait is where the door's own waiting moves that clock, to the next
 * scripted event or by the time limit. The queues look only at their front item, which works
 * because new items are stamped no earlier than the last one, provided delays are not negative.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lintel::platform::fake {

namespace {

// Days from 2000-01-01 to the given civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // Years start in March here, so a leap day is the last day of its year. 2000-01-01 becomes month
  // index 10 of 1999 (March is 0) and comes out as day 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 - 10957;
}

// The inverse of DaysFromCivil: day 0 gives back 2000-01-01.
void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468 + 10957;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

// --- FakeClock ---

void FakeClock::Set(int year, int month, int day, int hour, int minute, double second) {
  const double target = static_cast<double>(DaysFromCivil(year, month, day)) * 86400 + hour * 3600 +
                        minute * 60 + second;
  if (target > epoch_) {
    monotonic_ += target - epoch_;
  }
  epoch_ = target;
}

void FakeClock::Advance(double seconds) {
  epoch_ += seconds;
  monotonic_ += seconds;
}

LocalTime FakeClock::Now() {
  // Rounding down, not towards zero, keeps times before 2000 right: epoch -1 is day -1 with 86399
  // seconds gone, so 23:59:59.
  const double days = std::floor(epoch_ / 86400);
  const double inDay = epoch_ - days * 86400;
  LocalTime t;
  CivilFromDays(static_cast<long>(days), t.year, t.month, t.day);
  const int whole = static_cast<int>(inDay);
  t.hour = whole / 3600;
  t.minute = whole / 60 % 60;
  t.second = whole % 60;
  t.secondsSinceMidnight = inDay;
  return t;
}

// --- FakeKeyboard ---

double FakeKeyboard::LastAt() const {
  // The current time is the lower bound, so a key queued behind an old unread one does not get a
  // time in the past.
  return keys_.empty() ? clock_.epochSeconds() : std::max(keys_.back().at, clock_.epochSeconds());
}

void FakeKeyboard::Press(LocalKey key) {
  keys_.push_back({LastAt(), key});
}

void FakeKeyboard::Type(std::string_view chars) {
  for (unsigned char c : chars) {
    Press(LocalKey::Char(c));
  }
}

void FakeKeyboard::PressAfter(double delaySeconds, LocalKey key) {
  keys_.push_back({LastAt() + delaySeconds, key});
}

std::optional<LocalKey> FakeKeyboard::Poll() {
  if (!ready()) {
    return std::nullopt;
  }
  LocalKey k = keys_.front().item;
  keys_.pop_front();
  return k;
}

bool FakeKeyboard::ready() const {
  return !keys_.empty() && keys_.front().at <= clock_.epochSeconds();
}

double FakeKeyboard::nextAt() const {
  return keys_.empty() ? -1 : keys_.front().at;
}

// --- FakeLine ---

double FakeLine::LastAt() const {
  return incoming_.empty() ? clock_.epochSeconds()
                           : std::max(incoming_.back().at, clock_.epochSeconds());
}

void FakeLine::Feed(std::string_view bytes) {
  incoming_.push_back({LastAt(), std::string(bytes)});
}

void FakeLine::FeedAfter(double delaySeconds, std::string_view bytes) {
  incoming_.push_back({LastAt() + delaySeconds, std::string(bytes)});
}

void FakeLine::HangUp(double delaySeconds) {
  hangUpAt_ = clock_.epochSeconds() + delaySeconds;
}

void FakeLine::ClearSent() {
  sent_.clear();
  sends_.clear();
}

void FakeLine::Arrive() {
  // The receive buffer holds 1024 bytes; the rest waits, as it would in the kernel.
  while (!incoming_.empty() && incoming_.front().at <= clock_.epochSeconds() &&
         buffer_.size() < 1024) {
    std::string& bytes = incoming_.front().item;
    // With an empty buffer and 1500 bytes due, 1024 move and 476 stay at the front under the same
    // arrival time.
    const std::size_t room = std::min(bytes.size(), 1024 - buffer_.size());
    const std::string data = charset_.In(std::string_view(bytes).substr(0, room));
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    // The scripted arrival, on the monotonic clock: bytes the door reads late keep it.
    const double came = clock_.Monotonic() - (clock_.epochSeconds() - incoming_.front().at);
    // One time per converted byte, not per raw byte, keeps arrived_ in step with buffer_; ReadByte
    // pops both together.
    arrived_.insert(arrived_.end(), data.size(), came);
    bytes.erase(0, room);
    if (bytes.empty()) {
      incoming_.pop_front();
    }
  }
}

Status FakeLine::Open(int port, int irq, bool /*hardwareFlow*/) {
  // The code stays set, so opening keeps failing until the test puts it back to 0.
  if (failOpenWith != 0) {
    return Error{failOpenWith};
  }
  open_ = true;
  ++opens_;
  lastPort_ = port;
  lastIrq_ = irq;
  openedAs_ = "port";
  return {};
}

Status FakeLine::OpenStdio() {
  Status s = Open(0, 0, false);
  openedAs_ = "stdio";
  return s;
}

Status FakeLine::OpenSocket(int fd) {
  if (fd < 0) {
    return Error{err::kDeviceUnavailable};
  }
  Status s = Open(0, 0, false);
  openedAs_ = "socket";
  return s;
}

void FakeLine::Close() {
  if (open_) {
    ++closes_;
  }
  open_ = false;
  // Only received bytes are dropped; those still in incoming_ can arrive after a reopen.
  buffer_.clear();
  arrived_.clear();
}

void FakeLine::FlushInput() {
  // Bytes already due are moved in first, or they would turn up right after the flush.
  Arrive();
  buffer_.clear();
  arrived_.clear();
}

bool FakeLine::DataWaiting() {
  if (CarrierLost()) {
    return false;
  }
  Arrive();
  return !buffer_.empty();
}

std::uint8_t FakeLine::ReadByte() {
  Arrive();
  // The 0 looks like a real zero byte, so callers ask DataWaiting first. LastArrival keeps its old
  // value.
  if (buffer_.empty()) {
    return 0;
  }
  const std::uint8_t b = buffer_.front();
  buffer_.pop_front();
  lastArrival_ = arrived_.front();
  arrived_.pop_front();
  return b;
}

bool FakeLine::Send(std::string_view bytes) {
  if (CarrierLost()) {
    return false;
  }
  const std::string out = charset_.Out(bytes);
  sent_.append(out);
  sends_.push_back(out);
  // Runs after the recording, so the callback already finds these bytes in sent() and sends().
  if (onSend) {
    onSend(out);
  }
  return true;
}

bool FakeLine::CarrierLost() {
  return hangUpAt_ >= 0 && clock_.epochSeconds() >= hangUpAt_;
}

void FakeLine::SetDtr(bool raised) {
  dtr_.push_back(raised);
  // On a stream there are no modem lines: dropping DTR hangs the connection up.
  if (!raised && openedAs_ != "port" && hangUpAt_ < 0) {
    // A hang-up scheduled earlier keeps its time, even one still ahead.
    hangUpAt_ = clock_.epochSeconds();
  }
}

// A hang-up that has passed keeps the line ready, so Wait returns at once instead of sleeping on a
// dead line.
bool FakeLine::ready() const {
  return (!incoming_.empty() && incoming_.front().at <= clock_.epochSeconds()) ||
         !buffer_.empty() || (hangUpAt_ >= 0 && hangUpAt_ <= clock_.epochSeconds());
}

double FakeLine::nextAt() const {
  double next = incoming_.empty() ? -1 : incoming_.front().at;
  // A past hang-up is no future event and is left out here. With bytes due at 50 and a hang-up at
  // 40, the answer at time 30 is 40.
  if (hangUpAt_ >= 0 && hangUpAt_ > clock_.epochSeconds() && (next < 0 || hangUpAt_ < next)) {
    next = hangUpAt_;
  }
  return next;
}

// --- FakeProcess ---

Result<int> FakeProcess::Run(const std::vector<std::string>& argv) {
  commands.push_back(argv);
  return onRun ? onRun(argv) : 0;
}

Status FakeProcess::Shell() {
  ++shells;
  if (failShellWith != 0) {
    return Error{failShellWith};
  }
  if (onShell) {
    onShell();
  }
  return {};
}

// --- FakePlatform ---

FakePlatform::FakePlatform(std::string dir) : files_(std::move(dir)) {
  clock_.Set(2026, 12, 23, 12, 0, 0);
}

void FakePlatform::Wait(double maxSeconds, WakeOn wakeOn) {
  ++waits_;
  const bool withLine = wakeOn == WakeOn::KeysAndLine;
  if (keyboard_.ready() || (withLine && line_.ready())) {
    return;
  }
  if (onIdle) {
    onIdle();
  }
  // Taken after onIdle, which may have queued input or moved the clock.
  const double now = clock_.epochSeconds();
  double next = -1;
  for (double at : {keyboard_.nextAt(), withLine ? line_.nextAt() : -1.0}) {
    if (at >= 0 && (next < 0 || at < next)) {
      next = at;
    }
  }
  // A negative maxSeconds means no limit. With a key 2 seconds ahead, a limit of 5 advances the
  // clock by 2, while a limit of 1 falls through and advances it by 1.
  if (next >= 0 && (maxSeconds < 0 || next - now <= maxSeconds)) {
    clock_.Advance(std::max(0.0, next - now));
    return;
  }
  if (maxSeconds >= 0) {
    clock_.Advance(maxSeconds);
    return;
  }
  if (onStuck) {
    onStuck();
    return;
  }
  throw std::runtime_error("fake platform: the door waits without limit and nothing is scripted");
}

}  // namespace lintel::platform::fake
