// The local screen's console-driver path on any bytes, split into two writes at a point the
// input chooses (a sequence may continue across writes). The cursor never leaves the screen,
// and the screen is the one the plain byte-by-byte model gives.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/reference_screen.h"
#include "term/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  lintel::platform::ScreenModel screen;
  testing_support::ReferenceScreen reference;
  if ((data[0] & 0x80) != 0) {
    screen.SetWindow(1 + data[0] % 5, 25 - data[0] % 3);
    reference.SetWindow(1 + data[0] % 5, 25 - data[0] % 3);
  }
  screen.WriteRaw(bytes.substr(0, split));
  screen.WriteRaw(bytes.substr(split));
  reference.WriteRaw(bytes);
  using lintel::platform::ScreenModel;
  if (screen.row() < 1 || screen.row() > ScreenModel::kRows || screen.col() < 1 ||
      screen.col() > ScreenModel::kCols) {
    std::abort();
  }
  if (screen.row() != reference.row() || screen.col() != reference.col() ||
      screen.attribute() != reference.attribute()) {
    std::abort();
  }
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    if (screen.Text(row).size() != static_cast<std::size_t>(ScreenModel::kCols)) {
      std::abort();
    }
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      if (!(screen.at(row, col) == reference.at(row, col))) {
        std::abort();
      }
    }
  }
  return 0;
}
