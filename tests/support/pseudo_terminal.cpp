/*
 * Opens the master side of a pseudo-terminal and exchanges bytes with whatever opens the slave
 * path. Both readers share pending_, so bytes that arrive behind a marker are handed out first by
 * the next read, whichever kind it is.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {
namespace {

// Only a broken platform ever reaches this: it keeps a failing test from hanging.
constexpr int kSafetyLimitMs = 10000;

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // ptsname may reuse its buffer on the next call, so the path is copied at once.
  slavePath_ = ptsname(master_);
}

PseudoTerminal::~PseudoTerminal() {
  CloseMaster();
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
}

void PseudoTerminal::Write(std::string_view bytes) {
  // A write may take only part of the bytes; the loop sends the rest.
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      throw std::runtime_error("write to pseudo-terminal failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PseudoTerminal::ReadUntil(std::string_view marker) {
  std::string got;
  got.swap(pending_);
  // The whole text is searched again after each read, because a marker can be split between two
  // reads.
  while (got.find(marker) == std::string::npos) {
    pollfd p{master_, POLLIN, 0};
    // The limit applies to each wait, not to the whole call.
    if (poll(&p, 1, kSafetyLimitMs) <= 0 || (p.revents & POLLIN) == 0) {
      return got;
    }
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      return got;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  // With marker "> " and "a> b" read, "a> " is returned and "b" is kept.
  std::size_t end = got.find(marker) + marker.size();
  pending_ = got.substr(end);
  got.resize(end);
  return got;
}

std::string PseudoTerminal::ReadAvailable() {
  std::string got;
  got.swap(pending_);
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) {
      return got;
    }
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      return got;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace testing_support
