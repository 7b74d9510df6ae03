// The converter's command line: what the user asked for, checked, or why
// it is a usage error. Knows nothing of files or engines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/format/geometry.h"

namespace rawyuv::convert {

enum class Engine { DIRECT, GIMP };
enum class Target { PICTURES, Y4M };

struct Options {
  std::string output;        // -o: the output of the single input
  std::string outdir;        // --outdir
  std::string format;        // --format, without a dot; "" until settled
  int png_compression = -1;  // -1: the writer's own default
  int jpeg_quality = -1;     // -1: the writer's (or GIMP's) own default
  bool force = false;
  Geometry geometry = NO_GEOMETRY;  // width and height 0: guessed from each size
  bool matrix_given = false;
  ByteOrder order = ByteOrder::UYVY;
  int32_t processors = 0;    // 0: not given
  bool order_or_processors_given = false;
  bool encode = false;
  int jobs = 0;              // 0: as many as the cores and the memory allow
  Engine engine = Engine::DIRECT;
  int gimp = 0;              // 2 or 3 with Engine::GIMP; 0 there: the newest GIMP with the plug-in
  std::string plugin;        // --plugin, the GIMP engine's
  int64_t file_timeout = -1; // seconds; -1: from each file's size; 0: none
  Target target = Target::PICTURES;
  std::string y4m_path;      // --to y4m: "-" for standard output
  int fps = 25;
  bool verbose = false;
  std::vector<std::string> inputs;
};

struct ParsedOptions {
  enum class Outcome { RUN, HELP, VERSION, USAGE_ERROR } outcome;
  Options options;
  std::string error;  // USAGE_ERROR: the reason, without the program's name
};

ParsedOptions parse_options(int argc, char **argv);

// The --help text (also the man page's source: keep it complete).
const char *help_text();

}  // namespace rawyuv::convert
