// The file a save writes: a new file in the target's folder that takes the
// target's name only once every byte of it is on the disk. Until then the
// target stays as it was, byte for byte: a save that fails leaves no
// partial file under any name, and one that is killed none under the
// target's (a hidden replacement may stay, see below).
//
//   OutputFile out = OutputFile::open(path);   // examines the target; writes nothing
//   out.write(...) ...                         // into the replacement
//   out.commit();                              // fsync, then rename over the target
//
// The target is examined with lstat and access only, never opened: a pipe
// in its place cannot make the save wait. A symbolic link is followed to
// the file it names, which is replaced, and the link stays (Links::FOLLOW);
// or the link itself is replaced as a name, and what it names is never
// touched (Links::REPLACE). A file its user may not write is refused, and
// the replacement needs a folder its user may write into. An existing
// target's permission bits (and, where the system allows, its owner and
// group) pass to the replacement; a new file gets the mode a plain create
// gives under the umask.
//
// The replacement is unnamed (O_TMPFILE) while it is written, where the
// file system allows; elsewhere (FAT and exFAT, as on camera cards) it is
// a hidden ".NAME.XXXXXX" of mode 0600 beside the target. Where nothing
// had the target's name, an unnamed replacement is linked straight to it:
// a killed save leaves no name at all. A replacement of an existing name
// gets a hidden name just before its rename, so that a save killed in that
// instant leaves a whole hidden copy; on FAT a save killed while writing
// leaves its partial hidden file. The writer holds a lock (flock) on its
// replacement as long as it lives, so that a later save to that name can
// tell such leftovers from the replacement of a save still running
// (remove_leftovers()), or list them (leftovers()). Being a new file, the
// replacement has the target's contents but not its inode: other hard
// links to the old file keep the old bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/save/byte_sink.h"

namespace rawyuv {

class OutputFile : public ByteSink {
 public:
  enum class Status {
    OPEN,         // the replacement is ready for writing
    CANNOT_OPEN,  // the target or its folder cannot be examined, or no file made there
    IS_FOLDER,    // the target is a directory (error_number() is EISDIR)
    NOT_REGULAR,  // the target is a pipe, socket or device: left alone, never opened
    FAILED,       // a write or the replacement failed; the target is as it was
    COMMITTED,    // the target now holds what was written
  };

  // How the replacement waits for commit().
  enum class Staging {
    UNNAMED,      // O_TMPFILE where the folder's file system has it, else HIDDEN_NAME
    HIDDEN_NAME,  // a hidden name beside the target, from the start
  };

  // What a symbolic link at the target's name is.
  enum class Links {
    FOLLOW,   // the way to the file it names (at most 40 links), which is replaced
    REPLACE,  // a name like any other: the link is replaced, what it names untouched
  };

  // Whether commit() waits for the disk.
  enum class Sync {
    TO_DISK,  // fsync the file before the rename and the folder after it
    NONE,     // the rename only: as atomic for every reader, but a power loss
              // may lose the new file; for a cache entry that is made again
  };

  // No file: CANNOT_OPEN with error number 0.
  OutputFile() = default;

  // Examines `path` (following symbolic links as `links` says) and makes
  // the replacement in the folder of the file it names. A null path is
  // CANNOT_OPEN with ENOENT.
  static OutputFile open(const char *path, Staging staging = Staging::UNNAMED,
                         Sync sync = Sync::TO_DISK, Links links = Links::FOLLOW);

  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&other) noexcept;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  // Removes a replacement that was not committed.
  ~OutputFile() override;

  Status status() const { return status_; }
  bool is_open() const { return status_ == Status::OPEN; }
  // errno of what failed, EISDIR for a folder; 0 while all goes well and
  // for NOT_REGULAR.
  int error_number() const override { return error_number_; }

  // Hidden replacements of this name that an earlier save, killed before
  // its commit, left in the folder (".NAME.XXXXXX"), with their sizes:
  // listed when asked, of an open file only (none otherwise), its own
  // replacement not among them.
  struct Leftover {
    std::string name;
    int64_t bytes;
  };
  std::vector<Leftover> leftovers() const;

  // Removes the hidden replacements of this name that no living save
  // holds (their writer's lock is gone with it), and returns them; of an
  // open file only. Kept: those of saves still running, those it may not
  // open (another user's), and an empty one made in the last minute (a
  // save that has not taken its lock yet); leftovers() lists what stays.
  std::vector<Leftover> remove_leftovers();

  // The file that commit() replaces or creates: `path` itself, or (with
  // Links::FOLLOW) the file a symbolic link there names. Empty when the
  // target could not be settled.
  const std::string &target() const { return target_; }

  // Buffered; a failed write removes the replacement at once (status
  // FAILED), and every later write fails too.
  bool write(const void *data, size_t bytes) override;

  // Writes out the buffer, gives the replacement its mode, fsyncs it,
  // links it to the target's name where that is free, else renames it over
  // the target, and fsyncs the folder (no fsync with Sync::NONE). On false (status
  // FAILED) the replacement is gone and the target as it was. Only an open
  // file commits.
  bool commit();

 private:
  void fail(int error_number);
  bool flush();
  bool write_all(const uint8_t *data, size_t bytes);
  bool give_hidden_name();
  bool link_to_free_name();
  void discard();
  void close_all();

  Status status_ = Status::CANNOT_OPEN;
  int error_number_ = 0;
  std::string target_;
  std::string name_;         // the target's name within its folder
  std::string hidden_name_;  // the replacement's name in the folder while it has one
  int folder_fd_ = -1;
  int fd_ = -1;
  bool unnamed_ = false;     // O_TMPFILE: no name until commit()
  Sync sync_ = Sync::TO_DISK;
  mode_t mode_ = 0;          // the replacement's permission bits
  bool target_existed_ = false;  // a file whose mode, owner and group pass on
  bool name_taken_ = false;      // something had the target's name at open()
  uid_t owner_ = 0;
  gid_t group_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
};

}  // namespace rawyuv
