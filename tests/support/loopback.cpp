#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

LoopbackPair::~LoopbackPair() {
  for (int fd : {door, far, listener}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void MakeLoopbackPair(LoopbackPair& pair, Listener listener) {
  const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Port 0 in the zeroed address lets the kernel pick a free one; getsockname writes the choice
  // back into a for connect below.
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("no loopback listener");
  }
  pair.far = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (pair.far < 0 || connect(pair.far, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    throw std::runtime_error("no loopback connection");
  }
  // One thread can connect first and accept afterwards, because the kernel completes the handshake
  // and queues the connection in the backlog.
  pair.door = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  if (pair.door < 0) {
    throw std::runtime_error("loopback connection not accepted");
  }
  if (listener == Listener::KeptOpen) {
    pair.listener = l;
  } else {
    close(l);
  }
}

}  // namespace testing_support
