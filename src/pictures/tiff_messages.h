// libtiff's messages for one file, kept instead of printed: the first
// error for the Reason, warnings dropped. Set on the file's open options.
#pragma once

#include <tiffio.h>

#include <memory>
#include <string>

namespace rawyuv {

struct TiffMessages {
  std::string error;  // the first error libtiff reported
};

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};
using TiffOptions = std::unique_ptr<TIFFOpenOptions, TiffOptionsFree>;

// Open options whose handlers fill `messages`; null when memory runs out.
TiffOptions tiff_options_keeping(TiffMessages *messages);

}  // namespace rawyuv
