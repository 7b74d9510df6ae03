// yuv422-thumbnailer -s SIZE INPUT OUTPUT: a PNG thumbnail of a raw 4:2:2
// file for the desktop's thumbnail factories (GNOME's, tumbler), which run
// it unattended on whatever lands in a folder. A thin main on the core's
// thumbnail decode and the picture layer's PNG writer: it refuses anything
// but a regular file (a FIFO never blocks it), reads only the rows it
// samples, keeps memory to the thumbnail and one picture row, and writes
// OUTPUT atomically or not at all.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <glib.h>

#include "core/load/input_file.h"
#include "core/load/load_policy.h"
#include "core/save/output_file.h"
#include "core/thumbnail/thumbnail_decode.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "pictures/png_writer.h"
#include "version/version.h"

using namespace rawyuv;

namespace {

constexpr char PROGRAM[] = "yuv422-thumbnailer";
constexpr int32_t DEFAULT_SIZE = 128;
constexpr int EXIT_USAGE = 2;

void print_help(FILE *to) {
  std::fprintf(
      to,
      "Usage: %s [-s SIZE] INPUT OUTPUT\n"
      "Writes a PNG thumbnail of the raw YUV 4:2:2 picture INPUT (a .422, .uyvy, .yuyv or\n"
      ".yuv-422 file: a MagicLantern silent picture, single or HiRes) to OUTPUT, as the\n"
      "freedesktop thumbnail conventions expect, for the desktop's thumbnail factories.\n"
      "\n"
      "The width, height and sub-image matrix are the ones the file's size gives (the known\n"
      "camera sizes, then single 4:3 and 16:9 pictures); the byte order is the camera's,\n"
      "UYVY. Only the rows the thumbnail samples are read. OUTPUT keeps the full picture's\n"
      "size in Thumb::Image::Width and Thumb::Image::Height.\n"
      "\n"
      "  -s, --size SIZE  the thumbnail's longer side in pixels, 1 to %d (default %d);\n"
      "                   a smaller picture keeps its own size\n"
      "  -h, --help       this text\n"
      "      --version    the version\n"
      "\n"
      "Exit status: 0 when OUTPUT was written; 1 when there is no thumbnail (INPUT is not a\n"
      "regular file, its size fits no known geometry, it cannot be read, or OUTPUT cannot be\n"
      "written), with the reason on standard error and OUTPUT as it was; 2 for a usage\n"
      "error.\n",
      PROGRAM, int(MAX_THUMBNAIL_SIDE), int(DEFAULT_SIZE));
}

// Returns the exit status, so that main can report and leave in one statement.
int usage_error(const char *what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", PROGRAM, what, PROGRAM);
  return EXIT_USAGE;
}

int failure(const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return EXIT_FAILURE;
}

// A decimal size, 1 .. MAX_THUMBNAIL_SIDE.
std::optional<int32_t> size_of(const char *text) {
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older value would look
  // like a failure.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // end == text refuses text without digits, such as an empty argument, and *end refuses a tail,
  // as in "128px". The range is checked on the long, before it is narrowed to 32 bits.
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > MAX_THUMBNAIL_SIDE)
    return std::nullopt;
  return int32_t(value);
}

struct Arguments {
  int32_t size = DEFAULT_SIZE;
  // Both names point into argv and are not owned; main sets them before make_thumbnail runs.
  const char *input = nullptr;
  const char *output = nullptr;
};

// The keys of the freedesktop thumbnail conventions (Thumb::URI,
// Thumb::MTime, Thumb::Size, Thumb::Mimetype, Thumb::Image::Width and
// ::Height, Software), as the PNG's tEXt chunks; the factory that runs the
// thumbnailer may replace URI and MTime with its own.
PngTexts keys_for(const char *input, const Thumbnail &t, int64_t file_size) {
  gchar *absolute = g_canonicalize_filename(input, nullptr);
  gchar *uri = g_filename_to_uri(absolute, nullptr, nullptr);
  PngTexts keys;
  if (uri != nullptr)
    keys.emplace_back("Thumb::URI", uri);
  struct stat st;
  if (stat(input, &st) == 0)
    keys.emplace_back("Thumb::MTime", std::to_string(int64_t(st.st_mtime)));
  keys.emplace_back("Thumb::Size", std::to_string(file_size));
  keys.emplace_back("Thumb::Mimetype", texts::MIME_TYPE);
  keys.emplace_back("Thumb::Image::Width", std::to_string(picture_width(t.geometry)));
  keys.emplace_back("Thumb::Image::Height", std::to_string(picture_height(t.geometry)));
  keys.emplace_back("Software", std::string(PROGRAM) + " " + RAWYUV_VERSION);
  g_free(uri);
  g_free(absolute);
  return keys;
}

// Threads for the decode's bands: up to 8, as a thumbnail's rows are few
// (bands of at least 16) and each thread costs its start; measured at 256
// on 9520 x 6350, 8 threads take about 0.65 of one's time.
int decode_threads() {
  const int cores = int(std::thread::hardware_concurrency());
  return std::max(1, std::min(cores, 8));
}

int make_thumbnail(const Arguments &args) {
  gchar *input_name = g_filename_display_name(args.input);
  gchar *output_name = g_filename_display_name(args.output);
  const std::string input_display = input_name, output_display = output_name;
  g_free(input_name);
  g_free(output_name);

  const InputFile input = InputFile::open(args.input);
  if (const std::optional<Reason> refusal = input_refusal(input, input_display.c_str()))
    return failure(refusal->message);
  Thumbnail t = decode_thumbnail(input, args.size, ByteOrder::UYVY, decode_threads());
  if (t.status != ThumbnailStatus::DONE)
    return failure(
        thumbnail_failure(t, args.size, input.size(), input_display.c_str()).message);

  // A thumbnail is a cache entry, made again when lost: atomic, but no
  // wait for the disk, which would cost more than making it.
  OutputFile output =
      OutputFile::open(args.output, OutputFile::Staging::UNNAMED, OutputFile::Sync::NONE);
  if (!output.is_open())
    return failure(format_text("Could not write '%s': %s", output_display.c_str(),
                               output.status() == OutputFile::Status::NOT_REGULAR
                                   ? "not a regular file"
                                   : g_strerror(output.error_number())));
  const PngTexts keys = keys_for(args.input, t, input.size());
  RgbPicture picture;
  picture.width = t.width;
  picture.height = t.height;
  picture.rgb = std::move(t.rgb);
  Reason why;
  // A thumbnail is small: the fastest compression is a few per cent
  // larger, and one thread starts nothing.
  if (!write_png(output, picture, 1, 1, output_display.c_str(), &why, keys))
    return failure(why.message);
  if (!output.commit())
    return failure(format_text("Could not write '%s': %s", output_display.c_str(),
                               g_strerror(output.error_number() != 0 ? output.error_number()
                                                                      : EIO)));
  return EXIT_SUCCESS;
}

}  // namespace

// Reads the arguments from left to right and acts on each as it is met: "-s 0 --help" ends with
// the usage error, "--help -s 0" with the help text. Options may stand before, between or after
// the two names.
int main(int argc, char **argv) {
  Arguments args;
  const char *positional[2] = {nullptr, nullptr};
  int count = 0;
  // After "--" every argument is a name, so a file called "-a.422" can be given as "-- -a.422
  // out.png".
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *size_text = nullptr;
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    if (!options_done && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
      print_help(stdout);
      return EXIT_SUCCESS;
    }
    if (!options_done && std::strcmp(arg, "--version") == 0) {
      std::printf("%s %s\n", PROGRAM, RAWYUV_VERSION);
      return EXIT_SUCCESS;
    }
    if (!options_done && (std::strcmp(arg, "-s") == 0 || std::strcmp(arg, "--size") == 0)) {
      // The size is the next argument, whatever it looks like; stepping i here keeps the loop from
      // reading it again as a name.
      if (++i == argc)
        return usage_error("-s needs a size");
      size_text = argv[i];
    } else if (!options_done && std::strncmp(arg, "--size=", 7) == 0) {
      size_text = arg + 7;
    } else if (!options_done && std::strncmp(arg, "-s", 2) == 0) {
      // The exact "-s" was handled above, so text follows here: "-s256" gives "256". A mistyped
      // "-size" also lands here, and size_of refuses its "ize".
      size_text = arg + 2;
    } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
      // A lone "-" does not come here; it counts as a file name like any other.
      return usage_error((std::string("unknown option ") + arg).c_str());
    } else {
      // Checked before the store, as positional has room for two.
      if (count == 2)
        return usage_error("more than INPUT and OUTPUT given");
      positional[count++] = arg;
      continue;
    }
    // Reached only from the branches that set size_text; the others have returned or gone on to
    // the next argument. With several sizes given, the last one counts.
    const std::optional<int32_t> size = size_of(size_text);
    if (!size)
      return usage_error(
          format_text("the size '%s' is not a number from 1 to %d", size_text,
                      int(MAX_THUMBNAIL_SIDE))
              .c_str());
    args.size = *size;
  }
  if (count != 2)
    return usage_error("INPUT and OUTPUT are needed");
  args.input = positional[0];
  args.output = positional[1];
  return make_thumbnail(args);
}
