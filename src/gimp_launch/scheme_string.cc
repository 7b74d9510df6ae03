/*
 * Builds the literal in one pass over the bytes, so UTF-8 sequences come through untouched.
 */
#include "gimp_launch/scheme_string.h"

#include <cstdio>

namespace rawyuv {

std::string scheme_string(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, 0xC3 would be negative and pass for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace rawyuv
