#pragma once

// The telnet protocol as a door on a socket needs it: commands from the caller's client are
// taken out of the data, answered minimally, and a 255 data byte is sent doubled. Pure: bytes
// in, data and replies out.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lintel::platform {

namespace telnet {
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSga = 3;
}  // namespace telnet

/// One direction of telnet handling for the server side of a connection.
///
/// We offer to echo and to suppress go-ahead (so the client sends each key at once and does not
/// echo it), accept binary mode both ways (the door's text is 8-bit CP437) and refuse every
/// other option. A request is answered only when it changes an option's state, so two sides
/// that both follow this rule never loop.
class TelnetFilter {
 public:
  /// What the server sends first: IAC WILL ECHO, IAC WILL SGA.
  std::string Greeting();
  /// Takes received bytes (a command may be split across calls) and returns the data in them;
  /// answers to the client's requests are appended to `reply`.
  std::string Input(std::string_view raw, std::string& reply);
  /// Data for the wire: every 255 doubled.
  static std::string Escape(std::string_view data);

 private:
  enum class State { Data, Iac, Option, Sub, SubIac, AfterCr };
  void Negotiate(std::uint8_t verb, std::uint8_t option, std::string& reply);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::array<bool, 256> local_{};   // options we have on
  std::array<bool, 256> remote_{};  // options the client has on
};

}  // namespace lintel::platform
