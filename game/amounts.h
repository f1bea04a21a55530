#pragma once

// Arithmetic on the game's 32-bit amounts.

#include <cstdint>
#include <limits>

namespace coinfever {

/// Adds `amount` to a 32-bit amount, holding it at the end of its range instead of wrapping.
inline void AddTo(std::int32_t& field, std::int64_t amount) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t v = static_cast<std::int64_t>(field) + amount;
  v = v < kMin ? kMin : (v > kMax ? kMax : v);
  field = static_cast<std::int32_t>(v);
}

}  // namespace coinfever
