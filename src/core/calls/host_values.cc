/*
 * Turns a host's setting into a bounded processor count, and an input with a negative size into a
 * console line.
 */
#include "core/calls/host_values.h"

#include <cstdlib>

#include "core/format/geometry.h"
#include "core/report/reason.h"

namespace rawyuv {

int32_t processors_from_gimprc(const char *value) {
  return value == nullptr ? 1 : clamp_processors(atol(value));
}

std::string unexamined_line(const InputFile &input, const char *name) {
  // An empty file has size 0 and gives no line.
  if (input.size() >= 0)
    return "";
  return format_text("file:%s:\n  file does not exist or is not readable.\n",
                     name != nullptr ? name : "(null)");
}

}  // namespace rawyuv
