#include "convert/files/case_folding.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <initializer_list>
#include <set>
#include <cstdlib>

#include <glib.h>

namespace rawyuv::convert {

namespace {

constexpr long MSDOS_MAGIC = 0x4d44;        // vfat, msdos
constexpr long EXFAT_MAGIC = 0x2011BAB0;
constexpr long NTFS3_MAGIC = 0x7366746e;
constexpr long NTFS_MAGIC = 0x5346544e;
constexpr long HFSPLUS_MAGIC = 0x482b;
constexpr unsigned CASEFOLD_FLAG = 0x40000000;  // FS_CASEFOLD_FL
// File systems that always tell case apart (ext2/3/4 without the casefold
// flag, tmpfs, XFS, Btrfs, overlay): no probe needed.
constexpr long CASE_KEEPING[] = {0xEF53, 0x01021994, 0x58465342, 0x9123683E, 0x794c7630};

std::string nearest_existing(std::string folder) {
  struct stat st;
  while (!folder.empty() && stat(folder.c_str(), &st) != 0) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return ".";
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  return folder.empty() ? "." : folder;
}

// A name in the folder with its first letter's case swapped: found,
// though the folder does not list it, means the folder folds case. (Inode
// numbers do not tell: FUSE's exFAT gives each name looked up its own.)
// Answers for file systems whose type says nothing; an empty folder gets
// a hidden file of its own for the question, made and removed at once.
bool entries_fold_case(const std::string &folder) {
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::set<std::string> names;
  while (dirent *entry = readdir(dir)) names.insert(entry->d_name);
  closedir(dir);
  auto swapped_case = [](std::string name, size_t from) {
    for (size_t i = from; i < name.size(); ++i) {
      const unsigned char u = static_cast<unsigned char>(name[i]);
      if (u < 0x80 && std::isalpha(u)) {
        name[i] = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
        return name;
      }
    }
    return std::string();
  };
  struct stat st;
  for (const std::string &name : names) {
    const std::string swapped = swapped_case(name, 0);
    if (swapped.empty() || names.count(swapped) != 0) continue;
    return lstat((folder + "/" + swapped).c_str(), &st) == 0;
  }
  std::string probe = folder + "/.yuv422-convert-case-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  const std::string swapped = swapped_case(probe, folder.size() + 1);
  const bool folds = lstat(swapped.c_str(), &st) == 0;
  unlink(probe.c_str());
  return folds;
}

}  // namespace

bool folder_folds_case(const std::string &folder) {
  const std::string existing = nearest_existing(folder);
  struct statfs fs;
  const long type = statfs(existing.c_str(), &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
  for (long t : {MSDOS_MAGIC, EXFAT_MAGIC, NTFS3_MAGIC, NTFS_MAGIC, HFSPLUS_MAGIC})
    if (type == t) return true;
  // A folder of ext4 or f2fs may fold case on its own.
  const int fd = open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    unsigned flags = 0;
    const bool casefold = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & CASEFOLD_FLAG) != 0;
    close(fd);
    if (casefold) return true;
  }
  for (long t : CASE_KEEPING)
    if (type == t) return false;
  // FUSE (exFAT on a camera card), NFS and the like: ask the folder itself.
  return entries_fold_case(existing);
}

std::string folded_name(const std::string &name) {
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    gchar *normal = g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_NFC);
    gchar *folded = g_utf8_casefold(normal, -1);
    std::string result = folded;
    g_free(folded);
    g_free(normal);
    return result;
  }
  std::string result = name;
  for (char &c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace rawyuv::convert
