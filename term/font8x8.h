#pragma once

// The door's own 8 by 8 letter shapes, for the large local banner.

#include <array>
#include <cstdint>

namespace lintel::platform {

/// Eight rows of eight pixels, top row first, the most significant bit leftmost.
using Glyph8 = std::array<std::uint8_t, 8>;

/// The shape of `c`: the printable ASCII characters 32-126 have one, every other code is blank.
const Glyph8& Glyph8x8(unsigned char c);

}  // namespace lintel::platform
