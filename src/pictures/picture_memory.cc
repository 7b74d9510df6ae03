/*
 * Holds the memory for a picture that a decoder is about to fill, then grows its pixels as rows
 * are asked for. start() checks the size, takes the hold and reserves the whole picture; rows()
 * relies on the width and capacity set there, so it must follow a start() that returned true. The
 * functions that build a Reason share the display name kept from construction.
 */
#include "pictures/picture_memory.h"

#include <new>

#include "core/format/geometry.h"

namespace rawyuv {

// The name is kept as a pointer, so the caller's string must outlive this object. Without a
// caller's hold, hold_ points at own_ inside the object itself.
PictureMemory::PictureMemory(const char *display_name, uint64_t file_bytes, uint64_t extra_bytes,
                             MemoryHold *hold)
    : display_name_(display_name), file_bytes_(file_bytes), extra_bytes_(extra_bytes),
      hold_(hold != nullptr ? hold : &own_) {}

bool PictureMemory::gimp_can_hold(int64_t width, int64_t height, Reason *why) const {
  if (width <= 0 || height <= 0) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("Could not read '%s': the file declares an empty picture (%lld \u00d7 %lld "
                        "pixels)",
                        display_name_, static_cast<long long>(width),
                        static_cast<long long>(height))};
    return false;
  }
  if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("Could not read '%s': a picture of %lld \u00d7 %lld pixels is larger than "
                        "GIMP can hold",
                        display_name_, static_cast<long long>(width),
                        static_cast<long long>(height))};
    return false;
  }
  return true;
}

bool PictureMemory::start(int64_t width, int64_t height, uint64_t decoder_bytes,
                          RgbPicture *picture, Reason *why) {
  *picture = RgbPicture{};
  if (!gimp_can_hold(width, height, why)) return false;
  // Widened before multiplying: 40000 × 30000 × 3 is 3,600,000,000, more than a signed 32-bit
  // integer holds.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3;
  // This can block until other holds are given back. One hold covers the pixels, the decoder's
  // buffers and the caller's next step together.
  switch (hold_memory(bytes + decoder_bytes + extra_bytes_, hold_)) {
    case HoldOutcome::HELD:
      break;
    case HoldOutcome::STOPPED:
      *why = stopped();
      return false;
    case HoldOutcome::NO_ROOM:
      *why = {G_FILE_ERROR_NOMEM,
              format_text("Could not read '%s': not enough memory for a picture of %lld \u00d7 %lld "
                          "pixels",
                          display_name_, static_cast<long long>(width),
                          static_cast<long long>(height))};
      return false;
  }
  try {
    // Address space only: pages are touched as rows() reaches them.
    picture->rgb.reserve(bytes);
  } catch (const std::bad_alloc &) {
    // Nothing was allocated, so the bytes go back at once rather than when the owner of the hold
    // lets go of it.
    hold_->release();
    *why = no_memory();
    return false;
  }
  // The size is set last, so a false return leaves the picture empty.
  picture->width = static_cast<int32_t>(width);
  picture->height = static_cast<int32_t>(height);
  return true;
}

uint8_t *PictureMemory::rows(RgbPicture *picture, int64_t first, int64_t end) const {
  const size_t row_bytes = size_t{3} * static_cast<size_t>(picture->width);
  const size_t needed = row_bytes * static_cast<size_t>(end);
  // It only grows, and inside the reserved capacity the rows do not move, so earlier row pointers
  // stay good. At width 100, rows 2 to 5 need 1500 bytes and the result points at byte 600.
  if (picture->rgb.size() < needed) picture->rgb.resize(needed);  // within the reserved capacity
  return picture->rgb.data() + row_bytes * static_cast<size_t>(first);
}

Reason PictureMemory::cannot_hold(int64_t width, int64_t height) const {
  return {G_FILE_ERROR_FAILED,
          format_text("Could not read '%s': its %llu bytes cannot hold the %lld \u00d7 %lld pixels it "
                      "declares",
                      display_name_, static_cast<unsigned long long>(file_bytes_),
                      static_cast<long long>(width), static_cast<long long>(height))};
}

Reason PictureMemory::stopped() const {
  return {G_FILE_ERROR_FAILED, format_text("Could not read '%s': stopped", display_name_)};
}

Reason PictureMemory::no_memory() const {
  return {G_FILE_ERROR_NOMEM, format_text("Could not read '%s': not enough memory", display_name_)};
}

}  // namespace rawyuv
