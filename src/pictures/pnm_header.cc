/*
 * Parses the header through one template that pulls bytes from a callable; the two public
 * overloads supply them from a FILE or from memory and count what was taken, so both follow the
 * same rules.
 */
#include "pictures/pnm_header.h"

#include <cctype>

namespace rawyuv {

namespace {

constexpr int END = -1;

// `next` gives the header's bytes one by one, END after the last.
template <typename Next>
bool header_number(Next &next, int64_t *value) {
  int c = next();
  // Loops because a comment may be followed by more white space or by another comment.
  for (;;) {
    while (c != END && std::isspace(c))
      c = next();
    if (c != '#')
      break;
    while (c != END && c != '\n')
      c = next();
  }
  if (c == END || !std::isdigit(c))
    return false;
  int64_t v = 0;
  // This also takes the byte after the last digit. For "P6 2 1 255" and a newline, 11 bytes are
  // taken and the samples start at offset 11.
  for (; c != END && std::isdigit(c); c = next()) {
    v = v * 10 + (c - '0');
    // Tested after each digit, so v is at most 2^40 before it is multiplied and cannot overflow.
    if (v > (int64_t{1} << 40))
      return false;
  }
  *value = v;
  // Exactly one white-space byte ends the header's last number.
  return c != END && std::isspace(c);
}

template <typename Next>
PnmHeaderRead read_header(Next &next, PnmHeader *header) {
  const int p = next();
  const int kind = p == 'P' ? next() : END;
  if (kind != '6' && kind != '5')
    return PnmHeaderRead::NOT_PNM;
  header->kind = static_cast<char>(kind);
  if (!header_number(next, &header->width) || !header_number(next, &header->height) ||
      !header_number(next, &header->maxval))
    return PnmHeaderRead::BAD_HEADER;
  return PnmHeaderRead::OK;
}

}  // namespace

PnmHeaderRead read_pnm_header(FILE *file, PnmHeader *header) {
  size_t taken = 0;
  auto next = [&]() {
    const int c = std::fgetc(file);
    // EOF adds 0, so the count covers only bytes really read.
    taken += c != EOF;
    return c == EOF ? END : c;
  };
  const PnmHeaderRead got = read_header(next, header);
  header->bytes = taken;
  return got;
}

PnmHeaderRead read_pnm_header(const uint8_t *bytes, size_t size, PnmHeader *header) {
  size_t at = 0;
  auto next = [&]() { return at < size ? int{bytes[at++]} : END; };
  const PnmHeaderRead got = read_header(next, header);
  header->bytes = at;
  return got;
}

}  // namespace rawyuv
