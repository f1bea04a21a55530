#pragma once

// The caller's receive buffer: a fixed block the line reads into and the door takes bytes from
// one at a time, with no allocation after construction.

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

  /// Appends as much of `bytes` as there is room for; returns how much that was.
  std::size_t Append(std::string_view bytes) {
    const std::size_t n = bytes.size() < room() ? bytes.size() : room();
    if (tail_ + n > kCapacity) {
      std::memmove(bytes_.data(), bytes_.data() + head_, size());
      tail_ -= head_;
      head_ = 0;
    }
    std::memcpy(bytes_.data() + tail_, bytes.data(), n);
    tail_ += n;
    return n;
  }
  /// The oldest byte, taken out; 0 when empty.
  std::uint8_t Pop() {
    if (empty()) {
      return 0;
    }
    const std::uint8_t b = bytes_[head_++];
    if (head_ == tail_) {
      clear();
    }
    return b;
  }

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

}  // namespace lintel::platform
