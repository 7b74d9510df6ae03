/*
 * Formats printf-style text with GLib and returns it as a std::string, freeing GLib's buffer.
 */
#include "core/report/reason.h"

#include <cstdarg>

namespace rawyuv {

std::string format_text(const char *format, ...) {
  va_list args;
  va_start(args, format);
  gchar *text = g_strdup_vprintf(format, args);
  va_end(args);
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace rawyuv
