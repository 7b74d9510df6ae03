// The whole decode of arbitrary file bytes under an arbitrary stored
// record, as a non-interactive or dialog-driven load runs it, through the
// load policy: the file is opened once, its geometry settled (brought into
// range, and replaced by what its size gives unless it came from the
// dialog), the checks refuse what GIMP or the file cannot hold, and the
// policy's choice of decoder fills the picture. Then the sequential decoder
// and the parallel one (with real threads, with no thread starting, and
// with every other thread failing) each decode the picture into a sink
// that holds every hand-over to the band contract (full-width bands of
// the asked height, top to bottom, each once). The pictures must agree
// byte for byte, and the sequential one with every stored row converted
// on its own by the reference kernel. A file that shrank after it was
// opened must fail every decode; the sequential one places exactly the
// bands before the first it lacks bytes of, and what a failed decode
// placed must still be the file's pixels. Nothing may be printed.
//
// Input: 28 bytes of stored record (seven 32-bit integers: valid,
// processors, width, height, sub-images across and down, raw type), then
// the file. The record's `valid` field, which loading never reads, steers
// the run:
//   bit 0   interactive: progress is reported and checked
//   bit 1   the geometry came from the dialog: no guess from the size
//   bit 2   4 bytes per pixel instead of 3
//   bit 3   the file shrinks after it was opened, to bits 8..15 / 256 of it
//   bits 16..23  the sinks' band height, a signed byte (0: 128)
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glib.h>

#include "core/format/layout.h"
#include "core/load/decode_parallel.h"
#include "core/load/decode_sequential.h"
#include "core/load/load_policy.h"
#include "core/load/pixel_sink.h"
#include "core/pixels/row_reference.h"
#include "fuzz_input.h"
#include "memory_file.h"

using namespace rawyuv;

namespace {

// A picture buffer that checks what the decoders hand it: full-width
// bands top to bottom, each where the last ended, of the asked height but
// for the last.
class PictureSink : public PixelSink {
 public:
  PictureSink(int64_t width, int64_t height, int32_t bpp, int32_t band_rows)
      : width_(width), height_(height), bpp_(bpp), band_rows_(band_rows),
        pixels_(size_t(width * height * bpp), 0) {}

  int32_t band_rows() const override { return band_rows_; }

  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    const int64_t asked = band_rows_ < 1 ? 1 : band_rows_ > height_ ? height_ : band_rows_;
    FUZZ_CHECK(top == next_top_ && rows > 0 && int64_t{top} + rows <= height_ &&
                   (rows == asked || int64_t{top} + rows == height_),
               "band of %d rows at %d after row %" PRId64 ", bands of %" PRId64
               " asked, picture of %" PRId64 " rows",
               rows, top, next_top_, asked, height_);
    // The fourth byte of a pixel is the sink's own; the decoders leave it.
    for (int64_t p = 0; p < int64_t{rows} * width_; ++p)
      std::memcpy(&pixels_[size_t((top * width_ + p) * bpp_)], pixels + size_t(p * bpp_), 3);
    next_top_ = top + rows;
  }

  void progress(double fraction) override {
    FUZZ_CHECK(fraction >= last_progress_ && fraction <= 1.0, "progress %f after %f", fraction,
               last_progress_);
    FUZZ_CHECK(std::fabs(fraction - double(next_top_) / double(height_)) < 1e-9,
               "progress %f after %" PRId64 " of %" PRId64 " rows", fraction, next_top_, height_);
    last_progress_ = fraction;
  }

  void check_complete(const char *decoder, bool interactive) const {
    FUZZ_CHECK(next_top_ == height_, "%s handed over %" PRId64 " of %" PRId64 " rows", decoder,
               next_top_, height_);
    if (interactive)
      FUZZ_CHECK(last_progress_ == 1.0, "%s ended its progress at %f", decoder,
                 last_progress_);
    else
      FUZZ_CHECK(last_progress_ == -1.0, "%s reported progress when not interactive", decoder);
  }

  const std::vector<uint8_t> &pixels() const { return pixels_; }
  // Rows handed over, from the top.
  int64_t rows_placed() const { return next_top_; }

 private:
  int64_t width_, height_;
  int32_t bpp_;
  int32_t band_rows_;
  std::vector<uint8_t> pixels_;
  int64_t next_top_ = 0;
  double last_progress_ = -1.0;
};

GThread *no_thread(const gchar *, GThreadFunc, gpointer, GError **error) {
  g_set_error_literal(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "refused by the fuzzer");
  return nullptr;
}

std::atomic<int> thread_calls{0};

GThread *every_other_thread(const gchar *name, GThreadFunc func, gpointer data,
                            GError **error) {
  if (thread_calls.fetch_add(1) % 2 == 1)
    return no_thread(name, func, data, error);
  return g_thread_try_new(name, func, data, error);
}

// Every row the parallel decoder placed must be the sequential one's. A
// band is placed only when all its rows were read, and the sequential
// decoder placed every band before the first it lacked a row of, so this
// holds for a failed decode too (the parallel one, stopping at its first
// failed job, places no more); for a complete one both placed every row.
void compare(const PictureSink &sequential, const PictureSink &parallel, const char *what,
             int64_t width, int32_t bpp) {
  FUZZ_CHECK(parallel.rows_placed() <= sequential.rows_placed(),
             "%s placed %" PRId64 " rows, the sequential decoder %" PRId64, what,
             parallel.rows_placed(), sequential.rows_placed());
  const size_t bytes = size_t(parallel.rows_placed() * width * bpp);
  if (std::memcmp(sequential.pixels().data(), parallel.pixels().data(), bytes) == 0)
    return;
  for (size_t at = 0; at < bytes; at += size_t(bpp))
    FUZZ_CHECK(std::memcmp(&sequential.pixels()[at], &parallel.pixels()[at], 3) == 0,
               "%s: pictures differ at pixel %" PRId64 ",%" PRId64, what,
               int64_t(at / size_t(bpp)) % width, int64_t(at / size_t(bpp)) / width);
}

// Where the part of picture row y in matrix column tx is stored.
int64_t picture_row_at(const Geometry &g, int32_t tx, int64_t y) {
  return stored_row_offset(g, tx, int32_t(y / g.height), int32_t(y % g.height));
}

// The rows the sequential decoder placed must be the file's: each stored
// row converted on its own by the reference kernel, where the layout puts
// it.
void check_against_reference(const PictureSink &sink, const uint8_t *file, const Geometry &g,
                             ByteOrder order, int32_t bpp) {
  const int64_t width = picture_width(g);
  std::vector<uint8_t> row(size_t(g.width) * size_t(bpp));
  for (int64_t y = 0; y < sink.rows_placed(); ++y)
    for (int32_t tx = 0; tx < g.across; ++tx) {
      unpack_row_reference(row.data(), file + picture_row_at(g, tx, y), g.width, bpp, order);
      for (int32_t x = 0; x < g.width; ++x) {
        const size_t at = size_t((y * width + int64_t{g.width} * tx + x) * bpp);
        FUZZ_CHECK(std::memcmp(&sink.pixels()[at], &row[size_t(x) * size_t(bpp)], 3) == 0,
                   "decode_sequential: pixel %" PRId64 ",%" PRId64 " is not the reference's",
                   int64_t{g.width} * tx + x, y);
      }
    }
}

// Rows of the picture before the first band that has a row whose stored
// bytes reach past `kept`: what a decode of a file cut there can place.
int64_t rows_before_missing_band(const Geometry &g, int64_t band_rows, int64_t kept) {
  const int64_t height = picture_height(g);
  band_rows = band_rows < 1 ? 1 : band_rows > height ? height : band_rows;
  for (int64_t y = 0; y < height; ++y)
    for (int32_t tx = 0; tx < g.across; ++tx)
      if (picture_row_at(g, tx, y) + stored_row_bytes(g.width) > kept)
        return y / band_rows * band_rows;
  return height;
}

}  // namespace

// The core never prints; a line on standard error from it is a finding.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_set_printerr_handler([](const gchar *text) {
    FUZZ_CHECK(false, "the core printed: %s", text);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < rawyuv_fuzz::STORED_RECORD_BYTES)
    return 0;
  rawyuv_fuzz::FuzzInput in(data, size);
  const rawyuv_fuzz::StoredRecord record = rawyuv_fuzz::take_record(in);
  const uint32_t steer = uint32_t(record.valid);
  const int32_t processors = clamp_processors(record.processors);
  const Geometry &stored = record.geometry;
  const ByteOrder order = record.order;
  const uint8_t *file = in.rest();
  const size_t file_bytes = in.rest_size();

  const bool interactive = (steer & 1) != 0;
  const bool from_dialog = (steer & 2) != 0;
  const int32_t bpp = (steer & 4) != 0 ? 4 : 3;
  const bool shrinks = (steer & 8) != 0;
  // Bits 16..23 as a signed byte: the band height the sinks ask for, 0
  // standing for GIMP 2.10's tile height; below 1 the decoders take 1.
  const int32_t band_rows_byte = int8_t((steer >> 16) & 0xff);
  const int32_t band_rows = band_rows_byte == 0 ? 128 : band_rows_byte;

  rawyuv_fuzz::MemoryFile &memory = rawyuv_fuzz::memory_file();
  memory.write(file, file_bytes);
  const InputFile input = InputFile::open(memory.path());
  FUZZ_CHECK(input.is_open() && input.size() == int64_t(file_bytes),
             "the memory file opened as status %d, %" PRId64 " bytes", int(input.status()),
             input.size());

  // As the shell settles a fetched record, or takes the dialog's values.
  const Geometry g =
      settle_geometry(stored, input.size(), from_dialog ? SizeRule::EXACT : SizeRule::GUESS_WINS)
          .geometry;
  if (check_load(g, input.size(), "fuzz").verdict != LoadVerdict::LOAD)
    return 0;

  const size_t kept = shrinks ? file_bytes * ((steer >> 8) & 0xff) / 256 : file_bytes;
  memory.truncate(kept);

  const int64_t width = picture_width(g);
  const int64_t height = picture_height(g);
  // Only a file that lost bytes of the picture may fail, and then it must.
  const bool whole = uint64_t(kept) >= uint64_t(width * height * 2);
  const DecodeStatus expected = whole ? DecodeStatus::DONE : DecodeStatus::READ_FAILED;

  PictureSink sequential(width, height, bpp, band_rows);
  const DecodeResult sequential_result =
      decode_sequential(input, g, order, bpp, sequential, interactive);
  FUZZ_CHECK(sequential_result.status == expected,
             "decode_sequential gave status %d for %zu of %" PRId64 " bytes",
             int(sequential_result.status), kept, width * height * 2);
  FUZZ_CHECK(sequential_result.error_number == 0, "decode_sequential: errno %d",
             sequential_result.error_number);
  if (whole)
    sequential.check_complete("decode_sequential", interactive);
  // Every band before the first that lacks bytes, and none after.
  const int64_t readable = rows_before_missing_band(g, band_rows, int64_t(kept));
  FUZZ_CHECK(sequential.rows_placed() == readable,
             "decode_sequential placed %" PRId64 " rows of the %" PRId64 " it could read",
             sequential.rows_placed(), readable);
  check_against_reference(sequential, file, g, order, bpp);

  // The policy's own choice, with the record's processors.
  PictureSink chosen(width, height, bpp, band_rows);
  const LoadOutcome outcome =
      load_pixels(input, LoadSettings{g, order, processors}, bpp, chosen, interactive);
  FUZZ_CHECK(outcome.result.status == expected && outcome.result.error_number == 0,
             "load_pixels gave status %d, errno %d", int(outcome.result.status),
             outcome.result.error_number);
  FUZZ_CHECK((outcome.decoder == Decoder::PARALLEL) == (processors >= 2) ||
                 outcome.parallel_lacked_memory,
             "load_pixels chose decoder %d for %d processors", int(outcome.decoder), processors);
  if (whole)
    chosen.check_complete("load_pixels", interactive);
  compare(sequential, chosen, "load_pixels", width, bpp);

  const ThreadStarter starters[] = {g_thread_try_new, no_thread, every_other_thread};
  const char *names[] = {"decode_parallel", "decode_parallel without threads",
                         "decode_parallel with every other thread"};
  for (int i = 0; i < 3; ++i) {
    thread_calls = 0;
    PictureSink parallel(width, height, bpp, band_rows);
    const DecodeResult result =
        decode_parallel(input, g, order, bpp, parallel, interactive, processors, starters[i]);
    FUZZ_CHECK(result.status == expected && result.error_number == 0,
               "%s gave status %d, errno %d, for a picture of %" PRId64 "x%" PRId64
               " from %zu bytes",
               names[i], int(result.status), result.error_number, width, height, kept);
    if (whole)
      parallel.check_complete(names[i], interactive);
    compare(sequential, parallel, names[i], width, bpp);
  }
  return 0;
}
