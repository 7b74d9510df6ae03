// Whether a file written with one geometry is read back as another: a load
// by extension takes the geometry the file's size fits first (the guess),
// which need not be the one written (a 3840 x 2160 picture has the size of
// 2 x 2 sub-images of 1920 x 1080). A shell tells the user how to load such
// a file as written.
#pragma once

#include <optional>
#include <string>

#include "core/format/geometry.h"

namespace rawyuv {

// "one picture of 1920 × 1080", "2 × 2 sub-images of 1920 × 1080".
std::string geometry_words(const Geometry &g);

// True when a and b put every pixel at the same place in the file: equal,
// or pictures of one size whose sub-images are rows of the picture (one
// column of sub-images, or sub-images one row high).
bool same_layout(const Geometry &a, const Geometry &b);

// The geometry a guessing load reads a file written with `written` as,
// when that puts the pixels elsewhere; none when it reads what was
// written, or when the size fits no known geometry (the load then asks).
std::optional<Geometry> read_back_geometry(const Geometry &written);

// How the hint says to load a file as written. A script calls the exact
// load: GIMP 2.10's procedures take positional values, listed by name
// ("width 3840, height 2160, ..."); GIMP 3's take named arguments
// ("#:width 3840 #:height 2160 ...", as Script-Fu writes them). A user of
// the dialogs types the values into the load dialog ("open it with width
// 3840, height 2160, 1 × 1 sub-images, UYVY"), where no procedure is named.
enum class ArgumentWording { LISTED, NAMED, DIALOG };

// The console line for a file written with `written` that will be read as
// `read_as`, naming the shell's procedure that loads a geometry exactly as
// given (`exact_procedure`), with its newline:
//   "'%s' will load as 2 × 2 sub-images of 1920 × 1080, the geometry its
//   16,588,800 bytes are guessed as; to load it as written, call
//   file-raw-yuv-422-load-raw with width 3840, height 2160, subimages-x 1,
//   subimages-y 1, raw-type 0\n"   (one line)
// or, in the DIALOG wording, "... to load it as written, open it with
// width 3840, height 2160, 1 × 1 sub-images, UYVY\n".
std::string read_back_console_line(const Geometry &written, const Geometry &read_as,
                                   ByteOrder order, const char *exact_procedure,
                                   const char *display_name,
                                   ArgumentWording wording = ArgumentWording::LISTED);

// The same for the save dialog, while the choice is being made:
//   "The file will load as 2 × 2 sub-images of 1920 × 1080, ... UYVY."
std::string read_back_dialog_text(const Geometry &written, const Geometry &read_as,
                                  ByteOrder order, const char *exact_procedure,
                                  ArgumentWording wording = ArgumentWording::LISTED);

}  // namespace rawyuv
