#include "convert/files/output_opening.h"

namespace rawyuv::convert {

OutputFile open_output(const std::string &path, bool follows_link) {
  OutputFile out = OutputFile::open(path.c_str(), OutputFile::Staging::UNNAMED, OutputFile::Sync::TO_DISK,
                                    follows_link ? OutputFile::Links::FOLLOW : OutputFile::Links::REPLACE);
  // Of a save killed between its hidden name and its rename, or (FAT)
  // while writing: no living save holds them.
  out.remove_leftovers();
  return out;
}

}  // namespace rawyuv::convert
