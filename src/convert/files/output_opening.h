// The OutputFile of one of the converter's outputs: a symbolic link at its
// name followed (a name the user gave with -o) or replaced as a name (a
// name this program made), and the hidden replacements of that name that
// a killed run left removed first.
#pragma once

#include <string>

#include "core/save/output_file.h"

namespace rawyuv::convert {

OutputFile open_output(const std::string &path, bool follows_link);

}  // namespace rawyuv::convert
