// What both shells take from GIMP the same way, as GIMP hands it over: the
// gimprc value of the processors to use, and the console line of a name
// that could not be examined.
#pragma once

#include <cstdint>
#include <string>

#include "core/load/input_file.h"

namespace rawyuv {

// The gimprc value "num-processors" (null when unset) as processors to use:
// 1 when unset, else its number as atol reads it brought into 1..32.
int32_t processors_from_gimprc(const char *value);

// "file:%s:\n  file does not exist or is not readable.\n" for an input that
// could not be examined or is a folder (its size is -1), else "".
std::string unexamined_line(const InputFile &input, const char *name);

}  // namespace rawyuv
