// A whole save, GIMP-free, for every shell alike: the target examined, the
// picture encoded into a replacement, the replacement put in the target's
// place, and what a shell tells the user when any of it fails. A shell's
// save is:
//
//   Geometry g = save_geometry(width, height, across, down);
//   ... the shell's own pixel source over its drawable ...
//   if (std::optional<Reason> failure = save_picture(path, display, source, g, ...))
//     raise *failure;
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/format/geometry.h"
#include "core/report/reason.h"
#include "core/save/encode_picture.h"
#include "core/save/output_file.h"

namespace rawyuv {

// Why the target cannot be written, before anything is:
//   "Could not open '%s' for writing: %s" with the system's reason (a
//   folder that is missing or may not be written, "Is a directory", a
//   symbolic link loop) or "not a regular file" (a pipe, socket or device).
// None for an open output file.
std::optional<Reason> output_refusal(const OutputFile &file, const char *display_name);

// Writes the picture of `source` in geometry `g` and byte order `order` to
// `path`, which it replaces only once the whole picture is on the disk.
// None on success; else why (output_refusal, or encode_failure's "Could not
// write '%s': %s"), and whatever was at `path` is as it was.
// Where an earlier save to `path` was killed before it was done and left
// its hidden replacement (FAT, exFAT: no unnamed files there), the console
// lines that name each such file go to *leftover_lines:
//   "'%s': an earlier save that did not finish left '.NAME.A9iQC9'
//   (19,200,000 bytes) beside it; remove that file once no save is running\n"
std::optional<Reason> save_picture(const char *path, const char *display_name,
                                   PixelSource &source, const Geometry &g, ByteOrder order,
                                   int32_t bpp, bool report_progress,
                                   std::string *leftover_lines = nullptr);

// The same into an output file its caller opened (the refusal of one that
// is not open included).
std::optional<Reason> save_picture_to(OutputFile &out, const char *display_name,
                                      PixelSource &source, const Geometry &g, ByteOrder order,
                                      int32_t bpp, bool report_progress);

}  // namespace rawyuv
