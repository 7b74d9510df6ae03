// Names of files as the converter works with them and shows them.
#pragma once

#include <string>

namespace rawyuv::convert {

// The absolute form of `path` with every existing part's links resolved,
// the rest taken as written (as realpath -m).
std::string absolute_path(const std::string &path);

// The absolute form of `path` with its folder's links resolved and its last
// part as written, even where that is a link: the name itself. A path that
// ends in '/' names a folder and is resolved whole, as absolute_path.
std::string absolute_name(const std::string &path);

// The folder of `path` ("." for a bare name), its last part, and the
// extension of that part without the dot ("" for none).
std::string folder_of(const std::string &path);
std::string base_name(const std::string &path);
std::string extension_of(const std::string &path);

// `name` shown in a line: as it is, or $'...' quoted when it holds bytes
// that are not printable UTF-8.
std::string shown_name(const std::string &name);

}  // namespace rawyuv::convert
