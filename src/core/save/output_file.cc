#include "core/save/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <utility>

#include <glib.h>

namespace rawyuv {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int MAX_LINK_HOPS = 40;
constexpr size_t BUFFER_BYTES = size_t{1} << 18;
// A hidden name is "." + the target's name cut to this + ".XXXXXX", which
// stays within the 255 bytes a name may have.
constexpr size_t HIDDEN_NAME_KEEPS = 200;
constexpr int NAME_ATTEMPTS = 100;
// An empty hidden replacement younger than this may be a save's that has
// made its file but not yet taken its lock.
constexpr time_t FRESH_EMPTY_SECONDS = 60;
// Permission bits a replacement takes over; the set-id bits of a picture
// file are no one's intent.
constexpr mode_t PERMISSION_BITS = 0777;

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of a symbolic link, or false with errno set.
bool read_link(const std::string &path, std::string *text) {
  for (size_t size = 256;; size *= 2) {
    std::string buffer(size, '\0');
    const ssize_t n = readlink(path.c_str(), &buffer[0], size);
    if (n < 0)
      return false;
    if (size_t(n) < size) {
      buffer.resize(size_t(n));
      *text = buffer;
      return true;
    }
  }
}

// The umask without changing it (/proc), else by setting and restoring it.
mode_t current_umask() {
  if (FILE *status = fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int mask = 0;
    bool found = false;
    while (!found && fgets(line, sizeof line, status) != nullptr)
      found = sscanf(line, "Umask: %o", &mask) == 1;
    fclose(status);
    if (found)
      return mode_t(mask);
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

std::string hidden_name_for(const std::string &name) {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string hidden = "." + name.substr(0, HIDDEN_NAME_KEEPS) + ".";
  for (int i = 0; i < 6; ++i)
    hidden += kLetters[g_random_int_range(0, int(sizeof kLetters - 1))];
  return hidden;
}

bool is_hidden_name_of(const std::string &entry, const std::string &name) {
  const std::string prefix = "." + name.substr(0, HIDDEN_NAME_KEEPS) + ".";
  if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i)
    if (!g_ascii_isalnum(entry[i]))
      return false;
  return true;
}

// The hidden replacements of `name` in the folder, regular files only, but
// for `own` (the caller's, or "").
std::vector<OutputFile::Leftover> hidden_files_of(int folder_fd, const std::string &name,
                                                  const std::string &own) {
  std::vector<OutputFile::Leftover> found;
  const int listing = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0)
    return found;  // a folder one may write into but not list
  DIR *folder = fdopendir(listing);
  if (folder == nullptr) {
    close(listing);
    return found;
  }
  while (const struct dirent *entry = readdir(folder)) {
    struct stat st;
    if (is_hidden_name_of(entry->d_name, name) && own != entry->d_name &&
        fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      found.push_back(OutputFile::Leftover{entry->d_name, int64_t(st.st_size)});
  }
  closedir(folder);
  return found;
}

// Removes the hidden replacement `name` when no living process holds its
// lock: its writer is gone. An empty file is left while it may be a save's
// that is about to take its lock; the name is removed only while it is
// still the file examined.
bool remove_if_dead(int folder_fd, const std::string &name) {
  const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat held, named;
  const bool dead = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                    (held.st_size > 0 || time(nullptr) - held.st_ctime > FRESH_EMPTY_SECONDS) &&
                    flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool removed = dead &&
                       fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                       unlinkat(folder_fd, name.c_str(), 0) == 0;
  close(fd);
  return removed;
}

int open_folder(const std::string &folder) {
  // O_NONBLOCK: should the folder's name be a pipe after all, O_DIRECTORY
  // refuses it, and nothing waits.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)  // a folder one may write into but not list
    fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// The file a save to a path replaces.
struct ReplacedFile {
  std::string path;
  struct stat st = {};      // what lstat found at `path`, where something is there
  bool exists = false;      // a file, not a link, is there
  bool link_named = false;  // a link is there, taken as the name it is
  int error_number = 0;     // why the way could not be followed, or 0
};

// Follows symbolic links to the file they name: that file is replaced,
// the links stay as they are. Or, with Links::REPLACE, takes a link as the
// name it is.
ReplacedFile follow_links(const char *path, OutputFile::Links links) {
  ReplacedFile found;
  found.path = path;
  for (int hops = 0;; ++hops) {
    if (lstat(found.path.c_str(), &found.st) != 0) {
      if (errno != ENOENT)
        found.error_number = errno;
      return found;
    }
    if (!S_ISLNK(found.st.st_mode)) {
      found.exists = true;
      return found;
    }
    if (links == OutputFile::Links::REPLACE) {
      found.link_named = true;
      return found;
    }
    std::string link;
    if (hops == MAX_LINK_HOPS || !read_link(found.path, &link)) {
      found.error_number = hops == MAX_LINK_HOPS ? ELOOP : errno;
      return found;
    }
    found.path = link.empty() || link[0] == '/' ? link : folder_of(found.path) + "/" + link;
  }
}

struct Refusal {
  OutputFile::Status status;
  int error_number;
};

// Why a save may not replace what it found there, or nothing when it may.
std::optional<Refusal> replace_refusal(const ReplacedFile &replaced, const std::string &name) {
  if (replaced.exists && S_ISDIR(replaced.st.st_mode))
    return Refusal{OutputFile::Status::IS_FOLDER, EISDIR};
  if (replaced.exists && !S_ISREG(replaced.st.st_mode))
    return Refusal{OutputFile::Status::NOT_REGULAR, 0};
  if (name.empty() || name == "." || name == "..")
    return Refusal{OutputFile::Status::CANNOT_OPEN, EISDIR};  // "folder/" names no file in it
  // Replacing goes by the folder's permissions; a file its user may not
  // write (a camera original made read-only) stays refused, as an open for
  // writing would refuse it.
  if (replaced.exists && faccessat(AT_FDCWD, replaced.path.c_str(), W_OK, AT_EACCESS) != 0)
    return Refusal{OutputFile::Status::CANNOT_OPEN, errno};
  return std::nullopt;
}

// The replacement's file in the folder, readable by its owner only until
// it takes the target's place: unnamed where asked and the file system has
// O_TMPFILE, else under a hidden name.
struct StagedFile {
  int fd = -1;
  bool unnamed = false;
  std::string hidden_name;
  int error_number = 0;  // why no file could be made, when fd < 0
};

StagedFile staged_file(int folder_fd, const std::string &name, OutputFile::Staging staging) {
  StagedFile staged;
  if (staging == OutputFile::Staging::UNNAMED && access("/proc/self/fd", X_OK) == 0) {
    staged.fd = openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (staged.fd >= 0) {
      staged.unnamed = true;
      return staged;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // Not a file system without O_TMPFILE: no file can be made there.
      staged.error_number = errno;
      return staged;
    }
  }
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string hidden = hidden_name_for(name);
    staged.fd = openat(folder_fd, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (staged.fd >= 0) {
      staged.hidden_name = hidden;
      return staged;
    }
    if (errno != EEXIST)
      break;
  }
  staged.error_number = errno;
  return staged;
}

}  // namespace

OutputFile OutputFile::open(const char *path, Staging staging, Sync sync, Links links) {
  OutputFile file;
  file.sync_ = sync;
  if (path == nullptr) {
    file.error_number_ = ENOENT;
    return file;
  }
  const ReplacedFile replaced = follow_links(path, links);
  if (replaced.error_number != 0) {
    file.error_number_ = replaced.error_number;
    return file;
  }
  file.target_existed_ = replaced.exists;
  file.name_taken_ = replaced.link_named;
  file.name_ = name_of(replaced.path);
  if (const std::optional<Refusal> refusal = replace_refusal(replaced, file.name_)) {
    file.status_ = refusal->status;
    file.error_number_ = refusal->error_number;
    return file;
  }
  file.target_ = replaced.path;
  file.name_taken_ = file.name_taken_ || file.target_existed_;
  if (file.target_existed_) {
    file.mode_ = replaced.st.st_mode & PERMISSION_BITS;
    file.owner_ = replaced.st.st_uid;
    file.group_ = replaced.st.st_gid;
  } else {
    file.mode_ = 0666 & ~current_umask();
  }

  file.folder_fd_ = open_folder(folder_of(replaced.path));
  if (file.folder_fd_ < 0) {
    file.error_number_ = errno;
    return file;
  }
  StagedFile staged = staged_file(file.folder_fd_, file.name_, staging);
  if (staged.fd < 0) {
    file.error_number_ = staged.error_number;
    file.close_all();
    return file;
  }
  file.fd_ = staged.fd;
  file.unnamed_ = staged.unnamed;
  file.hidden_name_ = std::move(staged.hidden_name);
  // Held until this process ends: a later save tells a leftover from a
  // living save's file by it. Where locks are not to be had, the save goes
  // on, and leftovers there stay for the user to remove.
  const int unlocked = flock(file.fd_, LOCK_EX | LOCK_NB);
  (void)unlocked;
  file.buffer_.reset(new (std::nothrow) uint8_t[BUFFER_BYTES]);
  file.status_ = Status::OPEN;
  return file;
}

OutputFile::OutputFile(OutputFile &&other) noexcept { *this = std::move(other); }

std::vector<OutputFile::Leftover> OutputFile::leftovers() const {
  if (!is_open())
    return {};
  return hidden_files_of(folder_fd_, name_, hidden_name_);
}

std::vector<OutputFile::Leftover> OutputFile::remove_leftovers() {
  std::vector<Leftover> removed;
  if (!is_open())
    return removed;
  for (const Leftover &left : hidden_files_of(folder_fd_, name_, hidden_name_))
    if (remove_if_dead(folder_fd_, left.name))
      removed.push_back(left);
  return removed;
}

OutputFile &OutputFile::operator=(OutputFile &&other) noexcept {
  if (this != &other) {
    discard();
    status_ = std::exchange(other.status_, Status::CANNOT_OPEN);
    error_number_ = std::exchange(other.error_number_, 0);
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    hidden_name_ = std::move(other.hidden_name_);
    other.hidden_name_.clear();
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    fd_ = std::exchange(other.fd_, -1);
    unnamed_ = std::exchange(other.unnamed_, false);
    sync_ = other.sync_;
    mode_ = other.mode_;
    target_existed_ = other.target_existed_;
    name_taken_ = other.name_taken_;
    owner_ = other.owner_;
    group_ = other.group_;
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write(const void *data, size_t bytes) {
  if (status_ != Status::OPEN) {
    if (error_number_ == 0)
      error_number_ = EBADF;
    return false;
  }
  const auto *from = static_cast<const uint8_t *>(data);
  if (!buffer_ || bytes >= BUFFER_BYTES)
    return flush() && write_all(from, bytes);
  if (buffered_ + bytes > BUFFER_BYTES && !flush())
    return false;
  memcpy(buffer_.get() + buffered_, from, bytes);
  buffered_ += bytes;
  return true;
}

bool OutputFile::commit() {
  if (status_ != Status::OPEN) {
    if (error_number_ == 0)
      error_number_ = EBADF;
    return false;
  }
  if (!flush())
    return false;
  if (target_existed_) {
    // Only root may give a file away; others keep what they can.
    struct stat st;
    if (fstat(fd_, &st) == 0 && (st.st_uid != owner_ || st.st_gid != group_) &&
        fchown(fd_, owner_, group_) != 0) {
      const int ignored = fchown(fd_, uid_t(-1), group_);
      (void)ignored;
    }
  }
  // A file system without Unix modes (FAT on a camera card) has no bits to
  // keep: it refuses the change, and the save goes on.
  if (fchmod(fd_, mode_) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
    fail(errno);
    return false;
  }
  if (sync_ == Sync::TO_DISK && fsync(fd_) != 0) {
    fail(errno);
    return false;
  }
  // A free name is linked straight; an existing one is replaced by a rename.
  const bool linked = unnamed_ && !name_taken_ && link_to_free_name();
  if (status_ != Status::OPEN)
    return false;
  if (!linked) {
    if (unnamed_ && !give_hidden_name())
      return false;
    if (renameat(folder_fd_, hidden_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
      fail(errno);
      return false;
    }
    hidden_name_.clear();
  }
  // The new name on the disk too. Some file systems cannot sync a folder;
  // the file itself is synced by now, so that is no failure.
  if (sync_ == Sync::TO_DISK) {
    const int ignored = fsync(folder_fd_);
    (void)ignored;
  }
  close_all();
  status_ = Status::COMMITTED;
  return true;
}

void OutputFile::fail(int error_number) {
  error_number_ = error_number != 0 ? error_number : EIO;
  discard();
  status_ = Status::FAILED;
}

bool OutputFile::flush() {
  const size_t bytes = buffered_;
  buffered_ = 0;
  return bytes == 0 || write_all(buffer_.get(), bytes);
}

bool OutputFile::write_all(const uint8_t *data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd_, data, bytes);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
      return false;
    }
    data += n;
    bytes -= size_t(n);
  }
  return true;
}

// The unnamed replacement takes the target's name, where nothing has taken
// it since open(). False when it has (EEXIST: a rename replaces it then)
// or the link failed (status FAILED).
bool OutputFile::link_to_free_name() {
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  if (linkat(AT_FDCWD, self, folder_fd_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    unnamed_ = false;
    return true;
  }
  if (errno != EEXIST)
    fail(errno);
  return false;
}

// An unnamed replacement gets a hidden name just before the rename: no
// call puts an unnamed file in place of an existing name at once.
bool OutputFile::give_hidden_name() {
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string hidden = hidden_name_for(name_);
    if (linkat(AT_FDCWD, self, folder_fd_, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      hidden_name_ = hidden;
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  fail(errno);
  return false;
}

void OutputFile::discard() {
  if (!hidden_name_.empty() && folder_fd_ >= 0)
    unlinkat(folder_fd_, hidden_name_.c_str(), 0);
  hidden_name_.clear();
  close_all();
  buffered_ = 0;
}

void OutputFile::close_all() {
  if (fd_ >= 0)
    ::close(fd_);
  if (folder_fd_ >= 0)
    ::close(folder_fd_);
  fd_ = -1;
  folder_fd_ = -1;
}

}  // namespace rawyuv
