/*
 * Converts one file per call, raw to picture in decode_job and picture to raw in encode_job. Both
 * go through a whole RgbPicture in memory, which PictureSink fills from the loader's bands and
 * PictureSource hands to the encoder by rows. Memory is held before the output is opened, the
 * output is written through a StoppableSink, and commit comes last, so that an earlier return
 * leaves no finished file. Failures come back as text to show, and nullopt means success.
 */
#include "convert/direct/direct_engine.h"

#include <cstring>
#include <new>

#include "convert/files/output_opening.h"
#include "convert/run/stoppable_sink.h"
#include "convert/run/test_hold.h"
#include "core/load/input_file.h"
#include "core/save/encode_picture.h"
#include "core/save/output_file.h"
#include "core/save/save_picture.h"
#include "pictures/memory_hold.h"
#include "pictures/picture_format.h"
#include "pictures/picture_reader.h"
#include "pictures/picture_writer.h"
#include "pictures/rgb_picture.h"

namespace rawyuv::convert {

namespace {

// Rows of the decoders' bands: small enough to stay in the cache.
constexpr int32_t BAND_ROWS = 64;
// What a PNG, TIFF or JPEG writer holds beside the picture.
constexpr int64_t ENCODER_STATE_BYTES = 64ll << 20;

// Keeps only a reference: the picture must outlive the sink, and its rgb must already have its
// full size, since put_band copies without a check.
class PictureSink : public PixelSink {
 public:
  explicit PictureSink(RgbPicture &picture) : picture_(picture) {}
  int32_t band_rows() const override { return BAND_ROWS; }
  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    // The place follows from `top` alone, so bands may come in any order. At a width of 1920 a row
    // is 5760 bytes, and a band with top 128 starts at byte 737280.
    const size_t row_bytes = static_cast<size_t>(picture_.width) * 3;
    std::memcpy(picture_.rgb.data() + static_cast<size_t>(top) * row_bytes, pixels,
                row_bytes * static_cast<size_t>(rows));
  }
  void progress(double) override {}

 private:
  RgbPicture &picture_;
};

class PictureSource : public PixelSource {
 public:
  explicit PictureSource(const RgbPicture &picture) : picture_(picture) {}
  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    // Widened before the product, so that a large picture does not overflow 32 bits. Width 1920, y
    // 2 and x 10 give (3840 + 10) * 3, byte 11550.
    const size_t at = (static_cast<size_t>(y) * picture_.width + x) * 3;
    std::memcpy(pixels, picture_.rgb.data() + at, static_cast<size_t>(width) * 3);
  }
  void progress(double) override {}

 private:
  const RgbPicture &picture_;
};

}  // namespace

DecodeSettings decode_settings(const Options &options, int32_t threads_per_file) {
  DecodeSettings s;
  s.given = options.geometry;
  s.rule = has_size(options.geometry) ? SizeRule::EXACT : SizeRule::GUESS_WINS;
  s.order = options.order;
  // A count above 0 in the options wins; otherwise the file gets its share of threads, clamped.
  // The writer's threads are that share unclamped, whatever the options say.
  s.processors = options.processors > 0 ? options.processors : clamp_processors(threads_per_file);
  s.write_threads = threads_per_file;
  s.png_compression = options.png_compression;
  s.jpeg_quality = options.jpeg_quality;
  return s;
}

FileGeometry file_geometry(const InputFile &file, const DecodeSettings &settings, const char *display) {
  // Nothing has checked the file since it was opened, so this comes before its size is used.
  if (std::optional<Reason> refusal = input_refusal(file, display)) return {NO_GEOMETRY, refusal->message};
  const SettledGeometry settled = settle_geometry(settings.given, file.size(), settings.rule);
  if (!has_size(settled.geometry))
    return {NO_GEOMETRY, "its size, " + std::to_string(file.size()) +
                             " bytes, fits no known geometry: give --width and --height (and --matrix)"};
  const LoadCheck check = check_load(settled.geometry, file.size(), display);
  // Any verdict but LOAD is a refusal here, even for a geometry that was given or guessed.
  if (check.verdict != LoadVerdict::LOAD) return {NO_GEOMETRY, check.reason.message};
  return {settled.geometry, ""};
}

std::optional<std::string> decode_job(const Job &job, const DecodeSettings &settings) {
  PictureFormat format;
  // The format of the name: never of a link's target.
  if (!picture_format_for_extension(extension_of(job.output), &format))
    return std::string("no writer for this extension (png, tif, jpg or ppm; --gimp for others)");
  const InputFile file = InputFile::open(job.input.c_str());
  const FileGeometry fg = file_geometry(file, settings, job.shown_input.c_str());
  if (!fg.refusal.empty()) return fg.refusal;

  // Declared first, so that it is given back after the picture is freed.
  MemoryHold hold;
  RgbPicture picture;
  picture.width = static_cast<int32_t>(picture_width(fg.geometry));
  picture.height = static_cast<int32_t>(picture_height(fg.geometry));
  // 64-bit from the first factor on. A picture of 3840 x 2160 takes 24883200 bytes; with the
  // encoder's 67108864 the job holds 91992064.
  const uint64_t picture_bytes = static_cast<uint64_t>(picture.width) * picture.height * 3;
  const std::string no_memory = "not enough memory for a picture of " + std::to_string(picture.width) +
                                " \u00d7 " + std::to_string(picture.height) + " pixels";
  // Held before it is had, against what the other workers hold.
  switch (hold_memory(picture_bytes + ENCODER_STATE_BYTES, &hold)) {
    case HoldOutcome::HELD: break;
    case HoldOutcome::NO_ROOM: return no_memory;
    case HoldOutcome::STOPPED: return std::string("stopped");
  }
  try {
    // The allocation can fail even after the hold was granted; caught here, it costs this file
    // alone and gives the user a reason.
    picture.rgb.resize(picture_bytes);
  } catch (const std::bad_alloc &) {
    return no_memory;
  }
  PictureSink sink(picture);
  const LoadSettings load{fg.geometry, settings.order, settings.processors};
  const LoadOutcome outcome = load_pixels(file, load, 3, sink, false);
  if (outcome.result.status != DecodeStatus::DONE)
    return load_failure(outcome, fg.geometry, job.shown_input.c_str()).message;
  if (stop_requested()) return std::string("stopped");

  // Opened only once the picture is complete, so a file that fails to decode never touches the
  // output's folder.
  OutputFile out = open_output(job.output, job.follows_link);
  if (std::optional<Reason> refusal = output_refusal(out, job.shown_output.c_str())) return refusal->message;
  WriteOptions options;
  options.png_compression = settings.png_compression;
  // A negative quality leaves the default of WriteOptions in place; 0 is a real value and is
  // passed on.
  if (settings.jpeg_quality >= 0) options.jpeg_quality = settings.jpeg_quality;
  options.threads = settings.write_threads;
  StoppableSink stoppable(out);
  Reason why;
  if (!write_picture(stoppable, format, picture, options, job.shown_output.c_str(), &why)) return why.message;
  hold_before_commit(job.shown_output);
  // The last chance to stop: commit gives the output its name.
  if (stop_requested()) return std::string("stopped");
  if (!out.commit())
    return "Could not write '" + job.shown_output + "': " + std::strerror(out.error_number());
  return std::nullopt;
}

std::optional<std::string> encode_job(const Job &job, const Options &options) {
  // The picture's memory and the writer's, held until the job is done
  // (declared first: given back after the picture is freed).
  MemoryHold hold;
  RgbPicture picture;
  Reason why;
  // The picture's size is not known before the file is read, so read_picture takes the hold
  // itself, with the encoder's bytes added to the picture's.
  if (!read_picture(job.input.c_str(), &picture, &why, &hold, ENCODER_STATE_BYTES)) return why.message;
  if (stop_requested()) return std::string("stopped");
  PictureSource source(picture);
  const Geometry g = save_geometry(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                                   options.geometry.across, options.geometry.down);
  OutputFile out = open_output(job.output, job.follows_link);
  if (std::optional<Reason> refusal = output_refusal(out, job.shown_output.c_str())) return refusal->message;
  // Written through a sink that a stop ends at its next row.
  StoppableSink stoppable(out);
  int write_errno = 0;
  const EncodeResult encoded = encode_picture(source, g, options.order, 3, stoppable, false, &write_errno);
  // Asked before the result is looked at: a stop makes the sink end the encoding early, which
  // would otherwise be reported as a failed write.
  if (stop_requested()) return std::string("stopped");
  if (encoded != EncodeResult::OK)
    return encode_failure(encoded, write_errno, g.width, job.shown_output.c_str()).message;
  hold_before_commit(job.shown_output);
  if (stop_requested()) return std::string("stopped");
  if (!out.commit())
    return encode_failure(EncodeResult::WRITE_FAILED, out.error_number(), g.width, job.shown_output.c_str())
        .message;
  return std::nullopt;
}

int64_t worker_bytes(const Options &options, int64_t input_bytes) {
  // A decoded picture of 3 bytes a pixel; .422 holds 2 bytes a pixel, a
  // compressed picture rarely more than 4 pixels a byte.
  const int64_t pixels = options.encode ? input_bytes * 4 : input_bytes / 2;
  // For decoding this matches what decode_job holds: 16588800 bytes of .422 are 8294400 pixels, so
  // 24883200 + 67108864 bytes. For encoding it is an estimate from the file's size.
  return pixels * 3 + ENCODER_STATE_BYTES;
}

bool direct_engine_writes(const std::string &path) {
  PictureFormat format;
  // The same lookup decode_job begins with, so a path accepted here is not refused there for its
  // extension.
  return picture_format_for_extension(extension_of(path), &format);
}

}  // namespace rawyuv::convert
