/*
 * Separates telnet commands from received data with a byte-driven state machine and doubles 255 in
 * outgoing data. Input passes each verb and option pair to Negotiate, which updates the
 * per-direction option flags and appends any answer to the reply. Greeting sets two of those flags
 * itself, so it belongs before the client's first answers are parsed.
 */
#include "term/telnet.h"

#include <cstring>

namespace lintel::platform {
namespace {

using namespace telnet;

bool WeOffer(std::uint8_t option) {
  return option == kOptEcho || option == kOptSga || option == kOptBinary;
}

// Echo is missing here: a client's WILL ECHO gets DONT, since echoing is this side's job.
bool WeAccept(std::uint8_t option) {
  return option == kOptSga || option == kOptBinary;
}

void Command(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetFilter::Greeting() {
  std::string out;
  // Set before the client agrees, so its DO ECHO finds the option already on and draws no second
  // WILL.
  local_[kOptEcho] = true;
  local_[kOptSga] = true;
  Command(out, kWill, kOptEcho);
  Command(out, kWill, kOptSga);
  return out;
}

std::string TelnetFilter::Input(std::string_view raw, std::string& reply) {
  std::string data;
  for (char ch : raw) {
    auto b = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case State::AfterCr:
        // Leaving this state first means one NUL at most is dropped: CR NUL NUL yields CR and one
        // NUL.
        state_ = State::Data;
        // A client that is not in binary mode sends Enter as CR NUL; the NUL is padding.
        if (b == 0 && !remote_[kOptBinary]) {
          break;
        }
        // Any other byte is handled as usual, so a 255 right after CR still starts a command.
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data += ch;
          if (b == '\r') {
            state_ = State::AfterCr;
          }
        }
        break;
      case State::Iac:
        if (b == kIac) {
          data += ch;
          // 255 was taken above, so this matches 251 to 254, the four negotiation verbs.
          state_ = State::Data;
        } else if (b >= kWill) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a two-byte command (NOP, AYT, GA, ...): nothing to do
        }
        break;
      case State::Option:
        Negotiate(verb_, b, reply);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          state_ = State::SubIac;
        }
        break;
      case State::SubIac:
        // IAC SE ends the subnegotiation; IAC IAC is a 255 inside it.
        state_ = b == kSe ? State::Data : State::Sub;
        break;
    }
  }
  return data;
}

void TelnetFilter::Negotiate(std::uint8_t verb, std::uint8_t option, std::string& reply) {
  switch (verb) {
    case kDo:
      if (!local_[option]) {
        local_[option] = WeOffer(option);
        Command(reply, WeOffer(option) ? kWill : kWont, option);
      }
      break;
    case kDont:
      if (local_[option]) {
        local_[option] = false;
        Command(reply, kWont, option);
      }
      break;
    case kWill:
      if (!remote_[option]) {
        // Accepting binary here also makes Input keep a NUL that follows CR.
        remote_[option] = WeAccept(option);
        Command(reply, WeAccept(option) ? kDo : kDont, option);
      }
      break;
    case kWont:
      if (remote_[option]) {
        remote_[option] = false;
        Command(reply, kDont, option);
      }
      break;
    default:
      break;
  }
}

std::string TelnetFilter::Escape(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  // Copied in runs up to each 255, which goes out twice.
  while (!data.empty()) {
    const void* iac = std::memchr(data.data(), kIac, data.size());
    const std::size_t run =
        iac == nullptr ? data.size() : static_cast<const char*>(iac) - data.data() + 1;
    // The run includes the 255 itself: for 65 255 66 it copies 65 255, adds another 255, then
    // copies 66 on the next pass.
    out.append(data.data(), run);
    if (iac != nullptr) {
      out += static_cast<char>(kIac);
    }
    data.remove_prefix(run);
  }
  return out;
}

}  // namespace lintel::platform
