#pragma once

#include <array>
#include <cstdint>

namespace lintel::platform {

/// The door's own 8 by 8 glyph for a character (rows top to bottom, most significant bit
/// leftmost); blank for characters it has no glyph for.
const std::array<std::uint8_t, 8>& Glyph8x8(unsigned char c);

}  // namespace lintel::platform
