#pragma once

// The asciicast v2 recording format (what asciinema plays): a JSON header line, then one JSON
// array per event, [seconds, "o", text]. Pure: building lines, and a strict reader that refuses
// anything the format does not allow.

#include <string>
#include <string_view>
#include <vector>

namespace lintel::platform::asciicast {

/// The header line, newline included.
std::string Header(int width, int height, long long unixTime, std::string_view title);
/// One output event, newline included. `text` must be UTF-8.
std::string OutputEvent(double seconds, std::string_view text);
/// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

struct Event {
  double time = 0;
  std::string code;  // "o" output, "i" input, "m" marker, "r" resize
  std::string data;
};

struct Recording {
  int width = 0;
  int height = 0;
  std::vector<Event> events;
};

struct ReadResult {
  Recording recording;  // on an error, with the events before the line that failed
  std::string error;    // empty when the text is a valid recording; else what failed, and where
  /// The error is in the last line, which the text ends inside (no line end): a recording cut
  /// short, whose events before that line are whole.
  bool cut = false;
};

/// Reads a whole recording: version 2, positive width and height, events as three-element
/// arrays whose times never go back, every string valid UTF-8.
ReadResult Read(std::string_view text);

/// The length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence.
std::size_t CompleteUtf8Prefix(std::string_view bytes);

}  // namespace lintel::platform::asciicast
