// Regroups what a decoder hands over into full-width bands of whole tiles,
// for a host that takes pixels fastest that way (GIMP 3's GeglBuffer: a
// write that covers a tile whole needs no fetch of the tile first).
//
// A rectangle that already is one or more whole bands goes straight on,
// without a copy. Anything else is copied into the buffer of its band, and
// each run of tiles that has become whole there goes on at once; a band
// whose tiles have all gone on frees its buffer for the next. At most
// `max_open_bands` buffers are held: when one more is needed, the band
// touched longest ago hands on what it has as it is (parts of tiles too),
// so memory stays bounded whatever the order the rectangles come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/load/pixel_sink.h"

// Where the collector puts pixels: `rows` rows of `width` pixels at (x, y),
// `row_stride` bytes from the start of one row to the next.
class BandWriter {
 public:
  virtual ~BandWriter() = default;
  virtual void write_rect(const uint8_t *pixels, size_t row_stride, int32_t x, int32_t y,
                          int32_t width, int32_t rows) = 0;
  virtual void progress(double fraction) = 0;
};

struct BandLayout {
  int32_t width;           // of the whole picture, in pixels
  int32_t height;          // of the whole picture
  int32_t bpp;             // bytes per pixel
  int32_t band_rows;       // rows of a band, a multiple of the host's tile height
  int32_t tile_width;      // the host's tile width
  int32_t max_open_bands;  // band buffers held at most (1 or more)
};

class BandCollector final : public PixelSink {
 public:
  BandCollector(BandWriter &out, const BandLayout &layout);
  ~BandCollector() override;
  BandCollector(const BandCollector &) = delete;
  BandCollector &operator=(const BandCollector &) = delete;

  // Each picture pixel is to come once; rectangles may come in any order
  // and shape. Parts outside the picture are dropped.
  void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                int32_t rows) override;
  void progress(double fraction) override { out_.progress(fraction); }

  // Hands on everything still held (bands not yet whole, such as those of a
  // decode that ended early). The collector is empty afterwards.
  void finish();

  // Bytes of band buffers allocated at most so far.
  size_t peak_buffer_bytes() const { return peak_buffer_bytes_; }

 private:
  struct Piece {
    int32_t x, y, width, rows;
  };
  struct Band;

  int32_t band_top(int32_t band) const { return band * layout_.band_rows; }
  int32_t rows_of_band(int32_t band) const;
  int32_t columns() const;
  int32_t column_width(int32_t column) const;
  size_t band_stride() const { return size_t(layout_.width) * size_t(layout_.bpp); }

  Band *find_band(int32_t band);
  Band *open_band(int32_t band);  // null when no buffer can be had
  void close_band(Band *band);
  void add_piece(int32_t band_index, const uint8_t *pixels, size_t stride, int32_t x, int32_t y,
                 int32_t width, int32_t rows);
  void write_whole_columns(Band &band, int32_t first_column, int32_t last_column);
  void spill(Band &band);

  BandWriter &out_;
  BandLayout layout_;
  std::vector<std::unique_ptr<Band>> open_;  // the bands being collected
  std::vector<std::unique_ptr<uint8_t[]>> free_buffers_;
  int32_t buffers_made_ = 0;
  uint64_t clock_ = 0;  // counts band touches, for "touched longest ago"
  size_t peak_buffer_bytes_ = 0;
};
