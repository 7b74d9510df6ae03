// The whole decode of arbitrary file bytes under an arbitrary stored
// record, as a non-interactive or dialog-driven load runs it, through the
// load policy: the file is opened once, its geometry settled (brought into
// range, and replaced by what its size gives unless it came from the
// dialog), the checks refuse what GIMP or the file cannot hold, and the
// policy's choice of decoder fills the picture. Then the sequential decoder
// and the parallel one (with real threads, with no thread starting, and
// with every other thread failing) each decode the picture into a sink
// that holds every rectangle to the picture and every pixel to one write.
// The pictures must agree byte for byte. A file that shrank after it was
// opened must fail every decode, and what a failed decode placed must
// still be the file's pixels. Nothing may be printed.
//
// Input: 28 bytes of stored record (seven 32-bit integers: valid,
// processors, width, height, sub-images across and down, raw type), then
// the file. The record's `valid` field, which loading never reads, steers
// the run:
//   bit 0   interactive: progress is reported and checked
//   bit 1   the geometry came from the dialog: no guess from the size
//   bit 2   4 bytes per pixel instead of 3
//   bit 3   the file shrinks after it was opened, to bits 8..15 / 256 of it
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glib.h>

#include "core/load/decode_parallel.h"
#include "core/load/decode_sequential.h"
#include "core/load/load_policy.h"
#include "core/load/pixel_sink.h"
#include "fuzz_input.h"
#include "memory_file.h"

namespace {

// A picture buffer that checks what the decoders hand it.
class PictureSink : public PixelSink {
 public:
  PictureSink(int64_t width, int64_t height, int32_t bpp)
      : width_(width), height_(height), bpp_(bpp),
        pixels_(size_t(width * height * bpp), 0), writes_(size_t(width * height), 0) {}

  void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                int32_t rows) override {
    FUZZ_CHECK(x >= 0 && y >= 0 && width > 0 && rows > 0 && int64_t{x} + width <= width_ &&
                   int64_t{y} + rows <= height_,
               "rect %d,%d %dx%d outside the picture %" PRId64 "x%" PRId64, x, y, width, rows,
               width_, height_);
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < width; ++c) {
        const size_t at = size_t((y + r) * width_ + x + c);
        FUZZ_CHECK(writes_[at] == 0, "pixel %d,%d written twice", x + c, y + r);
        writes_[at] = 1;
        // The fourth byte of a pixel is the sink's own; the decoders leave it.
        std::memcpy(&pixels_[at * bpp_], pixels + (size_t(r) * width + c) * bpp_, 3);
      }
    }
  }

  void progress(double fraction) override {
    FUZZ_CHECK(fraction >= last_progress_ && fraction <= 1.0, "progress %f after %f", fraction,
               last_progress_);
    last_progress_ = fraction;
  }

  void check_complete(const char *decoder, bool interactive) const {
    for (size_t i = 0; i < writes_.size(); ++i)
      FUZZ_CHECK(writes_[i] == 1, "%s never wrote pixel %" PRId64 ",%" PRId64, decoder,
                 int64_t(i) % width_, int64_t(i) / width_);
    if (interactive)
      FUZZ_CHECK(last_progress_ == 1.0, "%s ended its progress at %f", decoder,
                 last_progress_);
    else
      FUZZ_CHECK(last_progress_ == -1.0, "%s reported progress when not interactive", decoder);
  }

  const std::vector<uint8_t> &pixels() const { return pixels_; }
  bool written(size_t pixel) const { return writes_[pixel] != 0; }

 private:
  int64_t width_, height_;
  int32_t bpp_;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> writes_;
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

// Every pixel the parallel decoder placed must be the sequential one's. A
// job is placed only when all its rows were read, and the sequential
// decoder placed every row before the first it lacked, so this holds for a
// failed decode too; for a complete one both wrote every pixel.
void compare(const PictureSink &sequential, const PictureSink &parallel, const char *what,
             int64_t width, int32_t bpp) {
  if (sequential.pixels() == parallel.pixels())
    return;
  const std::vector<uint8_t> &s = sequential.pixels();
  const std::vector<uint8_t> &p = parallel.pixels();
  for (size_t at = 0; at < s.size(); at += size_t(bpp)) {
    const size_t pixel = at / size_t(bpp);
    if (!parallel.written(pixel))
      continue;
    FUZZ_CHECK(sequential.written(pixel) && std::memcmp(&s[at], &p[at], 3) == 0,
               "%s: pictures differ at pixel %" PRId64 ",%" PRId64, what,
               int64_t(pixel) % width, int64_t(pixel) / width);
  }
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

  PictureSink sequential(width, height, bpp);
  const DecodeResult sequential_result =
      decode_sequential(input, g, order, bpp, sequential, interactive);
  FUZZ_CHECK(sequential_result.status == expected,
             "decode_sequential gave status %d for %zu of %" PRId64 " bytes",
             int(sequential_result.status), kept, width * height * 2);
  FUZZ_CHECK(sequential_result.error_number == 0, "decode_sequential: errno %d",
             sequential_result.error_number);
  if (whole)
    sequential.check_complete("decode_sequential", interactive);

  // The policy's own choice, with the record's processors.
  PictureSink chosen(width, height, bpp);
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
    PictureSink parallel(width, height, bpp);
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
