// Why an operation on a file cannot go on, as a shell reports it: the code
// of a GError in the G_FILE_ERROR domain and the message a user reads. The
// core builds these (from a display name the shell passes in) and never
// prints; each shell raises or prints them.
#pragma once

#include <string>

#include <glib.h>

namespace rawyuv {

struct Reason {
  GFileError code;
  std::string message;
};

// printf-style message text.
std::string format_text(const char *format, ...) G_GNUC_PRINTF(1, 2);

}  // namespace rawyuv
