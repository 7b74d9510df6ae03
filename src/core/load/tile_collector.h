// Regroups what a decoder hands over into whole tiles of the host, for a
// host that takes pixels fastest that way (GIMP 3's GeglBuffer: a write
// that covers a tile whole needs no fetch of the tile first).
//
// A rectangle that already is one or more whole rows of tiles, the full
// width of the picture, goes straight on without a copy. Anything else is
// copied into the buffers of the tiles it touches, and each tile goes on
// the moment its last pixel has come. Only tiles that are partly received
// are held: in the order the decoders hand sub-images over, those along
// the sub-image edges. When holding one more would pass the memory bound,
// the tile touched longest ago goes on as it is (the pixels it has), so
// memory stays bounded whatever the order the rectangles come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/load/pixel_sink.h"

// Where the collector puts pixels: `rows` rows of `width` pixels at (x, y),
// `row_stride` bytes from the start of one row to the next.
class RectWriter {
 public:
  virtual ~RectWriter() = default;
  virtual void write_rect(const uint8_t *pixels, size_t row_stride, int32_t x, int32_t y,
                          int32_t width, int32_t rows) = 0;
  virtual void progress(double fraction) = 0;
};

struct TileLayout {
  int32_t width;         // of the whole picture, in pixels
  int32_t height;        // of the whole picture
  int32_t bpp;           // bytes per pixel
  int32_t tile_width;    // the host's tiles
  int32_t tile_height;
  size_t max_held_bytes;  // tile buffers held at most (at least one tile's)
};

class TileCollector final : public PixelSink {
 public:
  TileCollector(RectWriter &out, const TileLayout &layout);
  ~TileCollector() override;
  TileCollector(const TileCollector &) = delete;
  TileCollector &operator=(const TileCollector &) = delete;

  // Each picture pixel is to come once; rectangles may come in any order
  // and shape. Parts outside the picture are dropped.
  void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                int32_t rows) override;
  void progress(double fraction) override { out_.progress(fraction); }

  // Hands on what is still held (tiles not whole, such as those of a decode
  // that ended early), as it is. The collector is empty afterwards.
  void finish();

  // Bytes of tile buffers allocated at most so far.
  size_t peak_buffer_bytes() const { return peak_buffer_bytes_; }

 private:
  struct Piece {
    int32_t x, y, width, rows;  // picture coordinates, within the tile
  };
  struct Tile {
    std::unique_ptr<uint8_t[]> pixels;  // tile_width × tile_height, rows of tile_width
    int64_t received;                   // pixels received
    std::vector<Piece> pieces;          // what was received, for a tile sent unfinished
    uint64_t last_touch;
  };
  using TileKey = std::pair<int32_t, int32_t>;  // tile row, tile column

  int32_t tile_top(int32_t row) const { return row * layout_.tile_height; }
  int32_t tile_left(int32_t column) const { return column * layout_.tile_width; }
  int32_t rows_of(int32_t row) const;
  int32_t columns_of(int32_t column) const;
  size_t tile_stride() const { return size_t(layout_.tile_width) * size_t(layout_.bpp); }
  size_t tile_bytes() const { return tile_stride() * size_t(layout_.tile_height); }

  bool holds_tile_row(int32_t row) const;
  Tile *hold(const TileKey &key);  // null when no buffer can be had
  void release(std::map<TileKey, Tile>::iterator tile);
  void send_unfinished(std::map<TileKey, Tile>::iterator tile);
  void add_part(int32_t row, int32_t column, const uint8_t *pixels, size_t stride, int32_t x,
                int32_t y, int32_t width, int32_t rows);

  RectWriter &out_;
  TileLayout layout_;
  std::map<TileKey, Tile> held_;
  std::vector<std::unique_ptr<uint8_t[]>> free_buffers_;
  size_t buffers_made_ = 0;
  uint64_t clock_ = 0;  // counts tile touches, for "touched longest ago"
  size_t peak_buffer_bytes_ = 0;
};
