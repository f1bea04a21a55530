// Placeholder until the glyph table lands.
#include "platform/font8x8.h"

namespace lintel::platform {

const std::array<std::uint8_t, 8>& Glyph8x8(unsigned char) {
  static const std::array<std::uint8_t, 8> kBlank{};
  return kBlank;
}

}  // namespace lintel::platform
