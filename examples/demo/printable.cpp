/*
 * Turns arbitrary bytes into printable UTF-8 in one pass: SequenceLength decides whether a
 * non-ASCII byte starts a valid character, and Escape spells out what cannot be shown.
 */
#include "printable.h"

#include <cstdio>

namespace demo {

namespace {

std::string Escape(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The length of the valid UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i, unsigned& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned first = byte(0);
  std::size_t length = 0;
  unsigned minimum = 0;
  if (first >= 0xC2 && first <= 0xDF) length = 2, minimum = 0x80, code = first & 0x1F;
  else if (first >= 0xE0 && first <= 0xEF) length = 3, minimum = 0x800, code = first & 0x0F;
  else if (first >= 0xF0 && first <= 0xF4) length = 4, minimum = 0x10000, code = first & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 x 64 + 0x29 = 0xE9.
    code = (code << 6) | (byte(k) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800) and surrogates (ED A0 80 gives 0xD800).
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      // Doubled, so that a literal backslash cannot be mistaken for an escape.
      shown += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      shown += Escape("\\x%02x", c);
      ++i;
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
      ++i;
    } else {
      unsigned code = 0;
      const std::size_t length = SequenceLength(text, i, code);
      if (length == 0) {
        // Consumes one byte only, so a valid character after it survives: C3 41 becomes "\xc3A".
        shown += Escape("\\x%02x", c);
        ++i;
      } else if (code < 0xA0) {
        shown += Escape("\\u%04x", code);
        i += length;
      } else {
        shown.append(text.substr(i, length));
        i += length;
      }
    }
  }
  return shown;
}

}  // namespace demo
