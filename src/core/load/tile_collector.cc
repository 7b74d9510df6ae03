/*
 * Splits each rectangle at tile edges. put_rect clips it and walks down one tile row at a time,
 * writing whole rows of tiles directly and passing the rest to add_part, which copies into a
 * buffer obtained from hold. A tile leaves held_ when its pixel count is full, when hold needs
 * room or when finish runs; its buffer then goes to free_buffers_ for the next tile. A caller must
 * end with finish, or partly received tiles are never written.
 */
#include "core/load/tile_collector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// Tile sides below 1 become 1 because they are divisors later. They are corrected before
// tile_bytes is used, which raises the bound to at least one tile.
TileCollector::TileCollector(RectWriter &out, const TileLayout &layout)
    : out_(out), layout_(layout) {
  layout_.tile_width = std::max(layout_.tile_width, 1);
  layout_.tile_height = std::max(layout_.tile_height, 1);
  layout_.max_held_bytes = std::max(layout_.max_held_bytes, tile_bytes());
}

TileCollector::~TileCollector() = default;

int32_t TileCollector::rows_of(int32_t row) const {
  return std::min(layout_.tile_height, layout_.height - tile_top(row));
}

int32_t TileCollector::columns_of(int32_t column) const {
  return std::min(layout_.tile_width, layout_.width - tile_left(column));
}

// Keys sort by tile row first, so the lower bound at the smallest column is the row's first held
// tile, if any.
bool TileCollector::holds_tile_row(int32_t row) const {
  const auto it = held_.lower_bound(TileKey{row, INT32_MIN});
  return it != held_.end() && it->first.first == row;
}

void TileCollector::put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                             int32_t rows) {
  const size_t stride = size_t(width) * size_t(layout_.bpp);
  // Clip to the picture; a decoder never sends more, but a sink must not
  // write beyond its host's buffer.
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + width, layout_.width);
  const int32_t y1 = std::min(y + rows, layout_.height);
  if (x0 >= x1 || y0 >= y1)
    return;
  pixels += size_t(y0 - y) * stride + size_t(x0 - x) * size_t(layout_.bpp);

  const bool full_width = x0 == 0 && x1 == layout_.width;
  int32_t y_at = y0;
  while (y_at < y1) {
    const int32_t row = y_at / layout_.tile_height;
    const uint8_t *at = pixels + size_t(y_at - y0) * stride;
    if (full_width && y_at == tile_top(row)) {
      // Whole rows of tiles that nothing is held for go on as they are, as
      // many in one piece as come in a row.
      int32_t end = y_at;
      // rows_of lets the short last row count as whole. With a height of 150 and tiles 64 high,
      // rows 0 to 149 go out in one write; rows 0 to 139 send 128 and leave 12 for the buffers.
      for (int32_t r = row; tile_top(r) < y1; ++r) {
        if (tile_top(r) + rows_of(r) > y1 || holds_tile_row(r))
          break;
        end = tile_top(r) + rows_of(r);
      }
      if (end > y_at) {
        out_.write_rect(at, stride, 0, y_at, layout_.width, end - y_at);
        y_at = end;
        continue;
      }
    }
    const int32_t end = std::min(tile_top(row) + rows_of(row), y1);
    // x1 is exclusive, hence x1 - 1: for x0 = 60, x1 = 128 and 64-pixel tiles, columns 0 and 1 get
    // 4 and 64 pixels.
    for (int32_t c = x0 / layout_.tile_width; c <= (x1 - 1) / layout_.tile_width; ++c) {
      const int32_t left = std::max(x0, tile_left(c));
      const int32_t right = std::min(x1, tile_left(c) + columns_of(c));
      add_part(row, c, at + size_t(left - x0) * size_t(layout_.bpp), stride, left, y_at,
               right - left, end - y_at);
    }
    y_at = end;
  }
}

TileCollector::Tile *TileCollector::hold(const TileKey &key) {
  // Sending one tile is enough, since held_ grows by one at a time; its buffer is reused just
  // below, so no allocation follows.
  if ((held_.size() + 1) * tile_bytes() > layout_.max_held_bytes && !held_.empty()) {
    auto oldest = std::min_element(held_.begin(), held_.end(), [](const auto &a, const auto &b) {
      return a.second.last_touch < b.second.last_touch;
    });
    send_unfinished(oldest);
  }
  std::unique_ptr<uint8_t[]> buffer;
  if (!free_buffers_.empty()) {
    buffer = std::move(free_buffers_.back());
    free_buffers_.pop_back();
  } else {
    buffer.reset(new (std::nothrow) uint8_t[tile_bytes()]);
    if (!buffer)
      return nullptr;
    ++buffers_made_;
    peak_buffer_bytes_ = std::max(peak_buffer_bytes_, buffers_made_ * tile_bytes());
  }
  Tile &tile = held_[key];
  tile.pixels = std::move(buffer);
  tile.received = 0;
  return &tile;
}

void TileCollector::release(std::map<TileKey, Tile>::iterator tile) {
  free_buffers_.push_back(std::move(tile->second.pixels));
  held_.erase(tile);
}

void TileCollector::add_part(int32_t row, int32_t column, const uint8_t *pixels, size_t stride,
                             int32_t x, int32_t y, int32_t width, int32_t rows) {
  const TileKey key{row, column};
  auto it = held_.find(key);
  Tile *tile = it != held_.end() ? &it->second : hold(key);
  if (tile == nullptr) {
    // No memory for a tile: the part goes on as it came.
    out_.write_rect(pixels, stride, x, y, width, rows);
    return;
  }
  tile->last_touch = ++clock_;

  const int32_t top = tile_top(row), left = tile_left(column);
  const size_t bpp = size_t(layout_.bpp);
  for (int32_t r = 0; r < rows; ++r)
    memcpy(tile->pixels.get() + size_t(y - top + r) * tile_stride() + size_t(x - left) * bpp,
           pixels + size_t(r) * stride, size_t(width) * bpp);

  // Rows of one sub-image come one after another: they make one piece.
  Piece *last = tile->pieces.empty() ? nullptr : &tile->pieces.back();
  if (last != nullptr && last->x == x && last->width == width && last->y + last->rows == y)
    last->rows += rows;
  else
    tile->pieces.push_back(Piece{x, y, width, rows});

  // Counting works only while each pixel comes once; a repeated one would count twice.
  tile->received += int64_t(width) * rows;
  if (tile->received == int64_t(columns_of(column)) * rows_of(row)) {
    out_.write_rect(tile->pixels.get(), tile_stride(), left, top, columns_of(column),
                    rows_of(row));
    release(held_.find(key));
  }
}

// Only the received pieces are written: the rest of the buffer may hold an earlier tile's pixels
// and would overwrite what was already sent. The tile is then forgotten, so later parts of it
// start a new entry that cannot fill up and leaves through here too.
void TileCollector::send_unfinished(std::map<TileKey, Tile>::iterator tile) {
  const int32_t top = tile_top(tile->first.first), left = tile_left(tile->first.second);
  const size_t bpp = size_t(layout_.bpp);
  for (const Piece &p : tile->second.pieces)
    out_.write_rect(tile->second.pixels.get() + size_t(p.y - top) * tile_stride() +
                        size_t(p.x - left) * bpp,
                    tile_stride(), p.x, p.y, p.width, p.rows);
  release(tile);
}

void TileCollector::finish() {
  while (!held_.empty())
    send_unfinished(held_.begin());
}
