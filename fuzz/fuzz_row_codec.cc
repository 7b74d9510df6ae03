// unpack_row and pack_row with any count (zero, negative and odd too),
// stride 3 or 4, either byte order and any bytes. Every buffer is exactly as
// large as the contract says, so AddressSanitizer sees any access beyond the
// row. Every optimized kernel must give the reference kernel's bytes, and
// the fourth byte of a 4-byte pixel is never written.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/pixels/row_codec.h"
#include "core/pixels/row_reference.h"
#include "fuzz_input.h"

using namespace rawyuv;

namespace {

// An allocation of exactly n bytes (none for n <= 0), filled from a byte
// pattern that repeats.
struct Exact {
  size_t size;
  std::unique_ptr<uint8_t[]> bytes;

  Exact(int64_t n, const uint8_t *pattern, size_t pattern_size, uint8_t fallback)
      : size(n > 0 ? size_t(n) : 0), bytes(new uint8_t[size]) {
    for (size_t i = 0; i < size; ++i)
      bytes[i] = pattern_size > 0 ? pattern[i % pattern_size] : fallback;
  }
  Exact(const Exact &other) : size(other.size), bytes(new uint8_t[other.size]) {
    if (size > 0)
      std::memcpy(bytes.get(), other.bytes.get(), size);
  }
  bool operator==(const Exact &o) const {
    return size == o.size && (size == 0 || std::memcmp(bytes.get(), o.bytes.get(), size) == 0);
  }
  // First differing byte, for the message.
  size_t first_difference(const Exact &o) const {
    for (size_t i = 0; i < size; ++i)
      if (bytes[i] != o.bytes[i])
        return i;
    return size;
  }
};

// The 4th byte of every pixel of an RGBA row is what it was before.
void check_fourth_bytes(const Exact &before, const Exact &after, int32_t count,
                        const char *kernel) {
  for (int32_t p = 0; p < count; ++p) {
    const size_t at = size_t(p) * 4 + 3;
    FUZZ_CHECK(after.bytes[at] == before.bytes[at], "%s wrote the 4th byte of pixel %d of %d",
               kernel, p, count);
  }
}

void fuzz_unpack(ByteOrder order, int32_t count, int32_t stride, const uint8_t *bytes,
                 size_t n) {
  const int64_t pixels = count > 0 ? count : 0;
  const Exact src(2 * pixels, bytes, n, 0x80);
  const Exact fill(pixels * stride, bytes + n / 2, n - n / 2, 0xA5);

  Exact expected(fill);
  unpack_row_reference(expected.bytes.get(), src.bytes.get(), count, stride, order);
  if (stride == 4)
    check_fourth_bytes(fill, expected, count, "unpack_row_reference");

  for (const UnpackRowKernel &k : unpack_row_kernels()) {
    Exact got(fill);
    k.fn(got.bytes.get(), src.bytes.get(), count, stride, order);
    FUZZ_CHECK(got == expected, "unpack kernel %s differs from the reference at byte %zu "
               "(count %d, stride %d, raw type %d)",
               k.name, got.first_difference(expected), count, stride, raw_type_of(order));
  }
  Exact got(fill);
  unpack_row(got.bytes.get(), src.bytes.get(), count, stride, order);
  FUZZ_CHECK(got == expected, "unpack_row differs from the reference at byte %zu (count %d)",
             got.first_difference(expected), count);
}

void fuzz_pack(ByteOrder order, int32_t count, int32_t stride, const uint8_t *bytes,
               size_t n) {
  const int64_t pixels = count > 0 ? count : 0;
  const Exact src(pixels * stride, bytes, n, 0x80);
  const Exact fill(2 * pixels, bytes + n / 2, n - n / 2, 0xA5);

  Exact expected(fill);
  pack_row_reference(expected.bytes.get(), src.bytes.get(), count, stride, order);

  for (const PackRowKernel &k : pack_row_kernels()) {
    Exact got(fill);
    k.fn(got.bytes.get(), src.bytes.get(), count, stride, order);
    FUZZ_CHECK(got == expected, "pack kernel %s differs from the reference at byte %zu "
               "(count %d, stride %d, raw type %d)",
               k.name, got.first_difference(expected), count, stride, raw_type_of(order));
  }
  Exact got(fill);
  pack_row(got.bytes.get(), src.bytes.get(), count, stride, order);
  FUZZ_CHECK(got == expected, "pack_row differs from the reference at byte %zu (count %d)",
             got.first_difference(expected), count);
}

}  // namespace

// Input: a flags byte (bit 0 pack, bit 1 stride 4), raw_type (any value;
// read as the plug-in reads a stored one), a signed 16-bit count
// (kept within +-4096), then bytes that repeat to fill the rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  rawyuv_fuzz::FuzzInput in(data, size);
  const uint8_t flags = in.take<uint8_t>();
  const ByteOrder order = byte_order_from(in.take<int32_t>());
  const int32_t count = in.take<int16_t>() % 4097;
  const int32_t stride = (flags & 2) != 0 ? 4 : 3;

  if ((flags & 1) != 0)
    fuzz_pack(order, count, stride, in.rest(), in.rest_size());
  else
    fuzz_unpack(order, count, stride, in.rest(), in.rest_size());
  return 0;
}
