#include "door/door.h"
#include "term/font8x8.h"

namespace lintel {

// Only set pixels are written, so what already stands between the strokes remains; the caller is
// sent nothing.
void Door::BigText(std::string_view text, std::string_view fill, int row, int col, int attribute) {
  const std::uint8_t ink = fill.empty() ? 219 : static_cast<std::uint8_t>(fill[0]);
  platform::ScreenModel& screen = local();
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto& glyph = platform::Glyph8x8(static_cast<unsigned char>(text[k]) & 0x7F);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The high bit is the leftmost pixel: for the second character (k = 1), x = 3 lands at col
        // + 11.
        if (glyph[y] & (0x80 >> x)) {
          screen.Put(row + y, col + static_cast<int>(8 * k) + x,
                     platform::Cell{ink, static_cast<std::uint8_t>(attribute)});
        }
      }
    }
  }
  Present();
}

// A local key does not cut this short, unlike PauseSeconds; a count of 2 lasts 36 / 18.2, about
// 1.98 seconds.
void Door::TickWait(int count) {
  if (count <= 0) {
    return;
  }
  // 18 ticks of the 18.2 Hz PC timer per count.
  WaitUntil(platform().clock().Monotonic() + count * 18 / 18.2, false);
}

void Door::PauseSeconds(int count) {
  if (count <= 0) {
    return;
  }
  WaitUntil(platform().clock().Monotonic() + count, true);
}

platform::DosVersionNumber Door::DosVersion() {
  platform::DosVersionNumber v = platform().process().DosVersion();
  // DOS before 2.0 answers the version call with major 0.
  if (v.major == 0) {
    v.major = 1;
  }
  return v;
}

}  // namespace lintel
