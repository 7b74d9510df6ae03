/*
 * Builds libtiff open options whose handlers store the first error in the caller's TiffMessages
 * and swallow warnings; that object must outlive any TIFF opened with them.
 */
#include "pictures/tiff_messages.h"

#include <cstdarg>
#include <cstdio>

namespace rawyuv {

namespace {

int keep_error(TIFF *, void *user_data, const char *, const char *format, va_list args) {
  auto *messages = static_cast<TiffMessages *>(user_data);
  if (messages->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages->error = text;
  }
  // Nonzero tells libtiff the message is dealt with, so its global handler does not print it too.
  return 1;
}

int drop_warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

}  // namespace

TiffOptions tiff_options_keeping(TiffMessages *messages) {
  TiffOptions options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), drop_warning, nullptr);
  }
  return options;
}

}  // namespace rawyuv
