// What the node console reads from others, on any bytes: a recording for extra replay (the first
// byte even) or the messages on a node's socket (odd), split where the input says. Nothing
// crashes; a recording that reads is written back and read again the same; every message cut
// from the stream encodes back to the bytes it came from, and the reader holds only the rest.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/node_console/protocol.h"
#include "term/asciicast.h"

namespace {

namespace cast = lintel::platform::asciicast;
namespace nc = lintel::platform::node_console;

void Recording(std::string_view text) {
  const cast::ReadResult first = cast::Read(text);
  if (first.cut) {
    // Its whole lines are a recording of the events it kept.
    const cast::ReadResult whole = cast::Read(text.substr(0, text.rfind('\n') + 1));
    if (!whole.error.empty() || whole.recording.events.size() != first.recording.events.size()) {
      std::abort();
    }
  }
  if (!first.error.empty()) {
    return;
  }
  std::string again = cast::Header(first.recording.width, first.recording.height, 0, "");
  for (const cast::Event& e : first.recording.events) {
    if (e.code == "o") {
      again += cast::OutputEvent(e.time, e.data);
    }
  }
  const cast::ReadResult second = cast::Read(again);
  if (!second.error.empty() || second.recording.width != first.recording.width) {
    std::abort();
  }
  std::size_t k = 0;
  for (const cast::Event& e : first.recording.events) {
    if (e.code != "o") {
      continue;
    }
    if (k >= second.recording.events.size() || second.recording.events[k].data != e.data) {
      std::abort();
    }
    ++k;
  }
}

void Messages(std::string_view bytes, std::size_t split) {
  nc::MessageReader reader;
  std::string rebuilt;
  std::size_t fed = 0;
  for (std::string_view piece : {bytes.substr(0, split), bytes.substr(split)}) {
    reader.Feed(piece);
    fed += piece.size();
    while (std::optional<nc::Message> m = reader.Next()) {
      rebuilt += nc::Encode(m->type, m->payload);
      (void)nc::DecodeHello(m->payload);
      (void)nc::DecodeKey(m->payload);
      (void)nc::DecodeStatus(m->payload);
      (void)nc::DecodeSize(m->payload);
    }
    // What was not taken is held, and only that.
    if (rebuilt.size() + reader.Held() != fed) {
      std::abort();
    }
  }
  if (bytes.substr(0, rebuilt.size()) != rebuilt) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    Recording(rest);
  } else {
    Messages(rest, rest.empty() ? 0 : data[0] % (rest.size() + 1));
  }
  return 0;
}
