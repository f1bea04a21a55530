#pragma once

// The caller's receive buffer: a fixed block the line reads into and the door takes bytes from
// one at a time, with no allocation after construction. Each byte keeps the time its read
// took it in, so bytes the door takes together keep the gaps they came with.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lintel::platform {

class ReceiveBuffer {
 public:
  static constexpr std::size_t kCapacity = 1024;

  bool empty() const { return head_ == tail_; }
  std::size_t size() const { return tail_ - head_; }
  std::size_t room() const { return kCapacity - size(); }
  void clear() { head_ = tail_ = 0; }

  /// Appends as much of `bytes` as there is room for, arrived at `at` (seconds); returns how
  /// much that was.
  std::size_t Append(std::string_view bytes, double at = 0) {
    const std::size_t n = bytes.size() < room() ? bytes.size() : room();
    if (tail_ + n > kCapacity) {
      std::memmove(bytes_.data(), bytes_.data() + head_, size());
      std::memmove(at_.data(), at_.data() + head_, size() * sizeof(double));
      tail_ -= head_;
      head_ = 0;
    }
    std::memcpy(bytes_.data() + tail_, bytes.data(), n);
    for (std::size_t i = tail_; i < tail_ + n; ++i) {
      at_[i] = at;
    }
    tail_ += n;
    return n;
  }
  /// The oldest byte, taken out; 0 when empty.
  std::uint8_t Pop() {
    if (empty()) {
      return 0;
    }
    lastAt_ = at_[head_];
    const std::uint8_t b = bytes_[head_++];
    if (head_ == tail_) {
      clear();
    }
    return b;
  }
  /// When the byte Pop last returned arrived.
  double lastArrival() const { return lastAt_; }

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::array<double, kCapacity> at_{};
  double lastAt_ = 0;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

}  // namespace lintel::platform
