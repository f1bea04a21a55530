#pragma once

namespace lintel {

/// The UART a port number stands for: ports 1-4 are the PC's COM1-4, any other non-zero
/// value is itself the base address; a non-zero IRQ replaces the port's usual one.
struct UartSettings {
  int base = 0;
  int irq = 0;
};
UartSettings ComPortSettings(int port, int irq);

}  // namespace lintel
