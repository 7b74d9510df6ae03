// Whether a folder's file system takes names that differ only in case as
// one name (vfat and exFAT on camera cards, NTFS, ext4 or f2fs folders with
// the casefold flag), so that two such outputs would be one file.
#pragma once

#include <string>

namespace rawyuv::convert {

// `folder` need not exist yet: its nearest existing ancestor, where it
// would be made, answers for it. Known file system types answer at once;
// others (FUSE, NFS) are asked by looking up a name of the folder with
// its case swapped, in an empty folder a hidden file made and removed at
// once for the question.
bool folder_folds_case(const std::string &folder);

// The key two names share when a case-folding file system takes them as
// one (UTF-8 case folding; bytes that are not UTF-8 folded as ASCII).
std::string folded_name(const std::string &name);

}  // namespace rawyuv::convert
