// How a load goes, GIMP-free, for every shell and the fuzzer alike: which
// geometry a file is read with, what refuses a load before anything is
// created, which decoder fills the picture, and what a shell tells the
// user about it. A shell's load is, in this order:
//
//   InputFile file = InputFile::open(name);      // once per call
//   input_refusal(file, display)                 // no regular file: fail
//   settle_geometry(stored, file.size(), rule)   // before any dialog
//   ... the dialog may change the settings ...
//   check_load(geometry, file.size(), display)   // before the image exists
//   load_pixels(file, settings, bpp, sink, progress)
//   load_console_lines / load_failure            // what to print, what to raise
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/format/geometry.h"
#include "core/format/geometry_guess.h"
#include "core/load/decode_parallel.h"
#include "core/load/decode_result.h"
#include "core/load/input_file.h"
#include "core/load/pixel_sink.h"
#include "core/report/reason.h"

namespace rawyuv {

// What a load reads the file with.
struct LoadSettings {
  Geometry geometry;   // sub-image size and matrix; width or height 0: none
  ByteOrder order;
  int32_t processors;  // 1: the sequential decoder; 2 to 32: the parallel one
};

// Whether the file's size may choose the geometry.
enum class SizeRule {
  GUESS_WINS,  // a size that fits a known geometry replaces what was given
  EXACT,       // the geometry as given; the size is not guessed from
};

struct SettledGeometry {
  Geometry geometry;                  // sanitized; without a size when nothing gave one
  std::optional<GeometryGuess> guess; // what the size gave; none under EXACT
};

// The geometry a load starts from: `given` (stored or explicit values)
// brought into range, replaced as a whole by the guess from byte_count
// when that finds one and the rule lets it.
SettledGeometry settle_geometry(const Geometry &given, int64_t byte_count, SizeRule rule);

// Why the input itself cannot be loaded, checked before anything else:
//   "Could not open '%s' for reading: %s" with the system's reason (a name
//   that cannot be opened or examined, "Is a directory" for a folder) or
//   "not a regular file" (a pipe, socket or device).
// None for an open regular file.
std::optional<Reason> input_refusal(const InputFile &file, const char *display_name);

enum class LoadVerdict {
  LOAD,         // go on
  NO_GEOMETRY,  // width or height not known: nothing to load (no message)
  REFUSED,      // see the reason
};

struct LoadCheck {
  LoadVerdict verdict;
  Reason reason;  // REFUSED only
};

// Refuses, before anything is created, a picture that GIMP cannot hold
//   "Could not open '%s': a picture of %ld x %ld pixels is larger than GIMP
//   can hold (at most 524288 pixels each way)"
// and one the file does not have the bytes for
//   "Could not open '%s' height: %d larger than filesize / (width * 2): needs
//   16,588,800 bytes; the file has 1,200,000".
LoadCheck check_load(const Geometry &g, int64_t file_size, const char *display_name);

enum class Decoder { SEQUENTIAL, PARALLEL };

struct LoadOutcome {
  DecodeResult result;          // of the decoder that ran last
  Decoder decoder;              // that decoder
  bool parallel_lacked_memory;  // the parallel decoder could not have its buffers
  int32_t band_rows;            // rows of the bands the sink asked for
};

// Fills the sink with the picture: with 2 or more processors the parallel
// decoder, and the sequential one when that has not the memory for its
// band and read buffers (or with fewer processors). Expects a load that
// check_load let through.
LoadOutcome load_pixels(const InputFile &file, const LoadSettings &settings, int32_t bpp,
                        PixelSink &sink, bool report_progress,
                        ThreadStarter start_thread = g_thread_try_new);

// The lines, each ending in a newline, that a shell prints on standard
// error about a load, in order: a worker thread that did not start, the
// change to decoding on one thread for want of memory, "a stored row could
// not be read" when the sequential decoder could not read one.
std::vector<std::string> load_console_lines(const LoadOutcome &outcome,
                                            const char *display_name);

// Why a load whose outcome is not DONE fails: the file ended or could not
// be read, or not even one band could be allocated.
Reason load_failure(const LoadOutcome &outcome, const Geometry &g, const char *display_name);

// GIMP could not make the image or its layer of the picture of g:
//   "Could not create an image of %d x %d pixels for '%s'"
Reason image_creation_failure(const Geometry &g, const char *display_name);

}  // namespace rawyuv
