// A Scheme string literal for Script-Fu (GIMP 2.10 and 3), quotes
// included: double quotes and backslashes escaped, control characters
// written as \xHH, every other byte as it is. No text, a file name say,
// can end the literal early or change what the script around it does.
#pragma once

#include <string>

namespace rawyuv {

std::string scheme_string(const std::string &text);

}  // namespace rawyuv
