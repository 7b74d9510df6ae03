#include "convert/cli/options.h"

#include <cstring>

#include "convert/files/path_names.h"

namespace rawyuv::convert {

namespace {

// A whole number of at most 7 digits within [low, high], as the user typed it.
bool whole_number(const std::string &text, int64_t low, int64_t high, int64_t *value) {
  if (text.empty() || text.size() > 7) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

bool takes_value(const std::string &name) {
  static const char *const names[] = {
      "-o", "--output", "--outdir", "--format", "--png-compression", "--jpeg-quality",
      "-j", "--jobs", "--gimp", "--plugin", "--file-timeout", "--width", "--height",
      "--matrix", "--processors", "--to", "--fps"};
  for (const char *n : names)
    if (name == n) return true;
  return false;
}

bool valid_extension(const std::string &ext) {
  if (ext.empty()) return false;
  for (size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && (i == 0 || (c != '_' && c != '-'))) return false;
  }
  return true;
}

// The extensions the plug-in registers for its files, in any case: what
// --encode writes, as GIMP would open it again.
bool raw_extension(std::string ext) {
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "422" || ext == "uyvy" || ext == "yuyv" || ext == "yuv-422";
}

ParsedOptions usage_error(std::string why) {
  ParsedOptions parsed{ParsedOptions::Outcome::USAGE_ERROR, {}, std::move(why)};
  return parsed;
}

std::string range_text(const std::string &name, int64_t low, int64_t high,
                       const std::string &value) {
  return name + " takes a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not '" + value + "'";
}

// The sides given on the command line: one goes only with the other.
struct SidesGiven {
  bool width = false;
  bool height = false;
};

// One argument as an option's name and its value.
struct Argument {
  std::string name;
  std::string value;
};

// Reads args[i] as an argument: --name=value as --name value, and an
// option that takes a value takes the next argument (moving i on) unless
// it has one. False when that value is missing.
bool read_argument(const std::vector<std::string> &args, size_t &i, Argument &argument) {
  argument.name = args[i];
  argument.value.clear();
  bool has_value = false;
  if (argument.name.size() > 2 && argument.name.compare(0, 2, "--") == 0) {
    const size_t eq = argument.name.find('=');
    if (eq != std::string::npos && eq > 2) {
      argument.value = argument.name.substr(eq + 1);
      argument.name = argument.name.substr(0, eq);
      has_value = true;
    }
  }
  if (takes_value(argument.name) && !has_value) {
    if (i + 1 >= args.size()) return false;
    argument.value = args[++i];
  }
  return true;
}

// Sets the option that takes a value; "" when the value is sound, else why not.
std::string set_valued_option(const Argument &argument, Options &o, SidesGiven &sides) {
  const std::string &arg = argument.name;
  const std::string &value = argument.value;
  int64_t n = 0;
  auto number = [&](int64_t low, int64_t high) {
    return whole_number(value, low, high, &n);
  };
  if (arg == "-o" || arg == "--output") {
    if (value.empty()) return "-o needs a file name";
    o.output = value;
  } else if (arg == "--outdir") {
    if (value.empty()) return "--outdir needs a folder name";
    o.outdir = value;
  } else if (arg == "--format") {
    o.format = value[0] == '.' ? value.substr(1) : value;
    if (!valid_extension(o.format)) return "--format takes an extension such as png, not '" + value + "'";
  } else if (arg == "--png-compression") {
    if (!number(0, 9)) return range_text(arg, 0, 9, value);
    o.png_compression = static_cast<int>(n);
  } else if (arg == "--jpeg-quality") {
    if (!number(0, 100)) return range_text(arg, 0, 100, value);
    o.jpeg_quality = static_cast<int>(n);
  } else if (arg == "-j" || arg == "--jobs") {
    if (!number(1, 256)) return range_text(arg, 1, 256, value);
    o.jobs = static_cast<int>(n);
  } else if (arg == "--gimp") {
    if (value == "2" || value == "2.10") o.gimp = 2;
    else if (value == "3" || value == "3.0") o.gimp = 3;
    else if (value == "newest") o.gimp = 0;  // find_gimp chooses
    else return "--gimp is 2 or 3 (or newest), not '" + value + "'";
    o.engine = Engine::GIMP;
  } else if (arg == "--plugin") {
    o.plugin = value;
  } else if (arg == "--file-timeout") {
    if (!number(0, 9999999)) return range_text(arg, 0, 9999999, value);
    o.file_timeout = n;
  } else if (arg == "--width" || arg == "--height") {
    if (!number(1, MAX_PICTURE_SIDE)) return range_text(arg, 1, MAX_PICTURE_SIDE, value);
    (arg == "--width" ? o.geometry.width : o.geometry.height) = static_cast<int32_t>(n);
    (arg == "--width" ? sides.width : sides.height) = true;
  } else if (arg == "--matrix") {
    if (value.size() != 3 || value[0] < '1' || value[0] > '5' ||
        (value[1] != 'x' && value[1] != 'X') || value[2] < '1' || value[2] > '5')
      return "--matrix needs AxB with A and B from 1 to 5, not '" + value + "'";
    o.geometry.across = value[0] - '0';
    o.geometry.down = value[2] - '0';
    o.matrix_given = true;
  } else if (arg == "--processors") {
    if (!number(1, MAX_PROCESSORS)) return range_text(arg, 1, MAX_PROCESSORS, value);
    o.processors = static_cast<int32_t>(n);
    o.order_or_processors_given = true;
  } else if (arg == "--to") {
    // --to y4m: one stream to standard output, or to the file of -o.
    if (value != "y4m") return "--to takes y4m, not '" + value + "'";
    o.target = Target::Y4M;
  } else if (arg == "--fps") {
    if (!number(1, 1000)) return range_text(arg, 1, 1000, value);
    o.fps = static_cast<int>(n);
  }
  return "";
}

// Sets the option that takes no value; false when `arg` is none of them.
bool set_flag(const std::string &arg, Options &o) {
  if (arg == "--force") {
    o.force = true;
  } else if (arg == "--yuyv") {
    o.order = ByteOrder::YUYV;
    o.order_or_processors_given = true;
  } else if (arg == "--encode") {
    o.encode = true;
  } else if (arg == "-v" || arg == "--verbose") {
    o.verbose = true;
  } else {
    return false;
  }
  return true;
}

// Why the options given do not go together, or "" when they do.
std::string combination_refusal(const Options &o, const SidesGiven &sides) {
  if (!o.output.empty() && o.inputs.size() != 1 && o.target == Target::PICTURES)
    return "-o names one output; use --outdir for several inputs";
  if (!o.output.empty() && !o.outdir.empty()) return "give -o or --outdir, not both";
  if (!o.encode) {
    if (sides.width != sides.height) return "--width and --height go together";
    if (o.matrix_given && !sides.width) return "--matrix needs --width and --height (the size of one sub-image)";
  }
  if (o.target == Target::Y4M) {
    if (o.encode) return "--to y4m streams .422 frames; it does not go with --encode";
    if (o.engine == Engine::GIMP) return "--to y4m needs no GIMP; leave out --gimp";
    if (!o.outdir.empty()) return "--to y4m writes one stream; --outdir does not go with it";
  }
  return "";
}

// What an option left out means: the stream's file, the outputs' format.
void fill_defaults(Options &o) {
  if (o.target == Target::Y4M && o.y4m_path.empty()) o.y4m_path = o.output.empty() ? "-" : o.output;
  if (o.format.empty()) o.format = o.encode ? "422" : "png";
}

// Why --encode cannot write the outputs named, or "" when it can.
std::string encode_refusal(const Options &o) {
  if (o.encode && o.output.empty() && !raw_extension(o.format))
    return "--encode writes .422 files: --format takes 422, uyvy, yuyv or yuv-422, not '" + o.format + "'";
  if (o.encode && !o.output.empty() && !raw_extension(extension_of(o.output)))
    return "--encode writes .422 files: -o takes a name ending in .422, .uyvy, .yuyv or .yuv-422, not '" +
           o.output + "'";
  return "";
}

}  // namespace

ParsedOptions parse_options(int argc, char **argv) {
  Options o;
  SidesGiven sides;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    Argument argument;
    if (!read_argument(args, i, argument)) return usage_error(argument.name + " needs a value (see --help)");
    const std::string &arg = argument.name;
    if (takes_value(arg)) {
      const std::string why = set_valued_option(argument, o, sides);
      if (!why.empty()) return usage_error(why);
      continue;
    }
    if (set_flag(arg, o)) continue;
    if (arg == "-h" || arg == "--help") return ParsedOptions{ParsedOptions::Outcome::HELP, {}, {}};
    if (arg == "--version") return ParsedOptions{ParsedOptions::Outcome::VERSION, {}, {}};
    if (arg == "--") {
      o.inputs.insert(o.inputs.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (arg.size() > 1 && arg[0] == '-')
      return usage_error("unknown option '" + arg +
                         "' (see --help; a file name beginning with '-' goes after '--')");
    o.inputs.push_back(arg);
  }

  if (o.inputs.empty()) return usage_error("");  // the usage text alone
  std::string why = combination_refusal(o, sides);
  if (why.empty()) {
    fill_defaults(o);
    why = encode_refusal(o);
  }
  if (!why.empty()) return usage_error(why);
  return ParsedOptions{ParsedOptions::Outcome::RUN, std::move(o), {}};
}

}  // namespace rawyuv::convert
