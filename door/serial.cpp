#include "door/serial.h"

#include "door/door.h"

namespace lintel {

namespace {
// Held output buffers up to this size are kept for the next hold.
constexpr std::size_t kKeptHoldCapacity = 4096;
}  // namespace

UartSettings ComPortSettings(int port, int irq) {
  static constexpr UartSettings kPorts[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
  UartSettings u = port >= 1 && port <= 4 ? kPorts[port - 1] : UartSettings{port, 0};
  if (irq != 0) {
    u.irq = irq;
  }
  return u;
}

void Door::ComOpen(int port, int irq, int /*dataBits*/, int /*parity*/, int /*speed*/,
                   int flowMode) {
  // Speed 0 and the line format: the BBS's settings are left as they are.
  platform::Line& line = platform().line();
  platform::Status opened;
  switch (session.Stream) {
    case StreamKind::Stdio:
      opened = line.OpenStdio();
      break;
    case StreamKind::Socket:
      opened = line.OpenSocket(session.StreamFd);
      break;
    case StreamKind::Connect:
      opened = line.OpenConnect(session.StreamTarget);
      break;
    case StreamKind::None:
      if (port == 0) {
        state.portOpen = false;  // the driver is disabled
        return;
      }
      opened = line.Open(port, ComPortSettings(port, irq).irq, flowMode == 2);
      break;
  }
  if (!opened) {
    state.failureSubject = "line";
    state.failureDetail = line.FailureDetail();
  }
  Check(opened);
  state.portOpen = true;
  line.OnStall([this] { ServeStalledOutput(); });
}

void Door::ComClose() {
  if (state.portOpen) {
    platform().line().Close();
    state.portOpen = false;
  }
}

void Door::ComFlushInput() {
  if (state.portOpen) {
    platform().line().FlushInput();
  }
}

int Door::ComDataWaiting() {
  if (!state.portOpen) {
    return 0;
  }
  platform::Line& line = platform().line();
  if (line.CarrierLost()) {
    if (state.carrierEventOn) {
      state.carrierLostRaised = true;
    }
    return 0;
  }
  return line.DataWaiting() ? 1 : 0;
}

int Door::ComReadByte() {
  return state.portOpen ? platform().line().ReadByte() : 0;
}

void Door::ComSendString(std::string_view bytes) {
  if (!state.portOpen || bytes.empty()) {
    return;
  }
  if (state.holdingOutput) {
    state.heldOutput.append(bytes);
    return;
  }
  if (!platform().line().Send(bytes) && state.carrierEventOn) {
    state.carrierLostRaised = true;
  }
}

void Door::ReleaseOutput() {
  state.holdingOutput = false;
  if (!state.heldOutput.empty()) {
    // Sent from a local string: events that run while a send waits may hold output of their
    // own. A small buffer goes back for the next hold; a large one is let go.
    std::string held;
    held.swap(state.heldOutput);
    ComSendString(held);
    if (state.heldOutput.empty() && held.capacity() <= kKeptHoldCapacity) {
      held.clear();
      held.swap(state.heldOutput);
    }
  }
}

std::string Door::TakeHeldOutput() {
  state.holdingOutput = false;
  std::string held;
  held.swap(state.heldOutput);
  return held;
}

int Door::ComCarrierLost() {
  return state.portOpen && platform().line().CarrierLost() ? 1 : 0;
}

void Door::ComSetDtr(int flag) {
  if (state.portOpen) {
    platform().line().SetDtr(flag != 0);
  }
}

}  // namespace lintel
