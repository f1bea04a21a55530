#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

// The process-wide state: set by the handlers, read by the platform.
volatile std::sig_atomic_t hangupSignal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t cutReadsOn = -1;
// Taken by exchange: one that comes meanwhile is kept.
std::atomic<bool> connected{false};
std::atomic<bool> alarmed{false};
std::atomic<bool> readCut{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

void CutReadShort() {
  if (const int fd = cutReadsOn; fd >= 0) {
    // A read under way restarts with this timeout, and one about to begin has it: either
    // returns within a clock tick.
    const int saved = errno;
    const timeval least{0, 1};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &least, sizeof least);
    readCut = true;
    errno = saved;
  }
}

extern "C" void OnHangupSignal(int signo) {
  if (hangupSignal == 0) {
    hangupSignal = signo;  // the first tells why the session ends
  }
  CutReadShort();
}

extern "C" void OnConnectSignal(int /*signo*/) {
  connected = true;
  CutReadShort();
}

extern "C" void OnAlarmSignal(int /*signo*/) {
  alarmed = true;
  CutReadShort();
}

extern "C" void OnResizeSignal(int /*signo*/) {
  resized = 1;
}

constexpr int kHangupSignals[] = {SIGHUP, SIGTERM, SIGINT};
// How much later than a wait's limit the alarm set for an earlier wait may come.
constexpr double kAlarmLateSeconds = 0.002;
// Blocked but in the platform's waits.
constexpr int kWaitSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGWINCH};

void Handle(int signo, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, old);
}

// Blocks or unblocks the hang-up signals.
void MaskHangups(int how) {
  sigset_t hangups;
  sigemptyset(&hangups);
  for (int s : kHangupSignals) {
    sigaddset(&hangups, s);
  }
  sigprocmask(how, &hangups, nullptr);
}

}  // namespace

SignalState::SignalState() {
  hangupSignal = 0;
  cutReadsOn = -1;
  resized = 0;
  connected = false;
  alarmed = false;
  readCut = false;
  // The hang-up signals restart what they interrupt, which matters once they are let through
  // outside the waits. SIGIO and SIGALRM come only once WakeOnConnect and AlarmWithin ask.
  Handle(SIGHUP, OnHangupSignal, SA_RESTART, &oldHup_);
  Handle(SIGTERM, OnHangupSignal, SA_RESTART, &oldTerm_);
  Handle(SIGINT, OnHangupSignal, SA_RESTART, &oldInt_);
  Handle(SIGPIPE, SIG_IGN, 0, &oldPipe_);
  Handle(SIGWINCH, OnResizeSignal, 0, &oldWinch_);
  Handle(SIGIO, OnConnectSignal, SA_RESTART, &oldIo_);
  Handle(SIGALRM, OnAlarmSignal, SA_RESTART, &oldAlarm_);

  sigset_t block;
  sigemptyset(&block);
  for (int s : kWaitSignals) {
    sigaddset(&block, s);
  }
  sigprocmask(SIG_BLOCK, &block, &oldMask_);
  waitMask_ = oldMask_;
  for (int s : kWaitSignals) {
    sigdelset(&waitMask_, s);
  }
}

SignalState::~SignalState() {
  cutReadsOn = -1;
  if (alarmAt_ >= 0) {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
  }
  // The session is over and its ending done: a hang-up signal from now on (one already pending
  // included) must not end the process by the signal, which would hand the BBS another exit
  // status than 0.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : kHangupSignals) {
    sigaction(s, &ignore, nullptr);
  }
  sigaction(SIGWINCH, &oldWinch_, nullptr);
  sigaction(SIGIO, &ignore, nullptr);  // a listening socket still open must not end the process
  sigaction(SIGALRM, &oldAlarm_, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  sigaction(SIGPIPE, &oldPipe_, nullptr);
}

bool SignalState::HangupRequested() const {
  return hangupSignal != 0;
}

int SignalState::HangupSignal() const {
  return hangupSignal;
}

bool SignalState::TakeResize() {
  // SIGWINCH is blocked outside the waits, so the handler cannot run between these two.
  const bool was = resized != 0;
  resized = 0;
  return was;
}

void SignalState::UnblockHangups() {
  if (!hangupsUnblocked_) {
    MaskHangups(SIG_UNBLOCK);
    hangupsUnblocked_ = true;
  }
}

int SignalState::Poll(pollfd* fds, nfds_t count, const timespec* timeout) {
  if (hangupsUnblocked_) {
    MaskHangups(SIG_BLOCK);
    hangupsUnblocked_ = false;
  }
  if (hangupSignal != 0) {
    errno = EINTR;  // it came while they were let through: this poll would not see it
    return -1;
  }
  return ppoll(fds, count, timeout, &waitMask_);
}

void SignalState::CutReadsShortOn(int fd) {
  cutReadsOn = fd;
}

bool SignalState::WakeOnConnect(int fd) {
  if (fd == wakesOn_) {
    return true;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETOWN, getpid()) != 0 || fcntl(fd, F_SETFL, flags | O_ASYNC) != 0) {
    return false;
  }
  wakesOn_ = fd;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    connected = true;  // one that came before sent no SIGIO
  }
  return true;
}

bool SignalState::TakeConnect() {
  return connected.exchange(false);
}

bool SignalState::ReadsCutShort() const {
  return hangupSignal != 0 || connected;
}

bool SignalState::TakeReadCut() {
  return readCut.exchange(false);
}

void SignalState::AlarmWithin(double seconds) {
  if (seconds < 0) {
    return;  // an alarm still set ends this wait early at worst
  }
  const double due = MonotonicSeconds() + seconds;
  // One that came has to be set again, and is taken first: one that comes between the two is
  // kept for the next wait. A wait's limit is counted from a moment just before this one, so
  // the same due event comes out a few microseconds apart from wait to wait.
  if (!alarmed.exchange(false) && alarmAt_ >= 0 && alarmAt_ <= due + kAlarmLateSeconds) {
    return;
  }
  itimerval t{};
  const auto whole = static_cast<time_t>(seconds);
  t.it_value.tv_sec = whole;
  t.it_value.tv_usec = std::max<suseconds_t>(
      1, static_cast<suseconds_t>((seconds - static_cast<double>(whole)) * 1e6));
  alarmAt_ = setitimer(ITIMER_REAL, &t, nullptr) == 0 ? due : -1;
}

void SignalState::RestoreInChild() const {
  sigaction(SIGHUP, &oldHup_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  sigaction(SIGWINCH, &oldWinch_, nullptr);
  sigaction(SIGIO, &oldIo_, nullptr);
  sigaction(SIGALRM, &oldAlarm_, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
}

}  // namespace lintel::platform
