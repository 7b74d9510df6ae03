// Faults in a real GIMP: inputs that are folders, empty files and pipes,
// names that are missing or links to themselves in every run mode, a file
// that shrinks between the size check and the read (the load fails), a
// sparse file of more than 4 GiB on both decoders; saves onto a folder, a
// pipe, through symbolic links, over files whose permission bits must stay,
// onto a full disk and with hostile stored records. Each case checks the
// status and message GIMP gets and that nothing is lost: a load leaves its
// input as it was, a failed save leaves the target as it was and nothing
// beside it.
//
// All cases run in ONE start of GIMP (see harness/gimp_batch.h). The shim
// helper/shrink_on_read.cc is preloaded into this GIMP and its plug-ins; it
// cuts only the files this test names to it. The full disk is a small
// tmpfs mounted in a mount namespace of this test process, which the GIMP
// it starts shares; nothing outside the process sees it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/outcome_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/param_names.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;
namespace fs = std::filesystem;

using rawyuv_test::operator<<;

constexpr char kLoadFailed[] = "Procedure execution of file-raw-yuv-422-load failed";
constexpr char kSaveFailed[] = "Procedure execution of file-raw-yuv-422-save failed";

// --- What an input looks like on disk. -------------------------------------
// Type, size, modification and change times and the bytes (the first MiB of
// a larger file, whose change time shows any write beyond it); a folder
// with each of its entries. Equal before and after a call: the call left
// it alone.

constexpr off_t kHashedBytes = 1 << 20;

uint64_t fnv1a(const Bytes &bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (const uint8_t b : bytes)
    h = (h ^ b) * 1099511628211ULL;
  return h;
}

std::string snapshot(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return "missing";
  std::ostringstream out;
  out << "size=" << st.st_size << " mtime=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
      << " ctime=" << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    out << " folder {";
    for (const std::string &name : names)
      out << " " << name << ": " << snapshot(path + "/" + name) << ";";
    out << " }";
  } else if (S_ISREG(st.st_mode)) {
    Bytes head(size_t(std::min<off_t>(st.st_size, kHashedBytes)));
    const int fd = open(path.c_str(), O_RDONLY);
    const bool read_all = fd >= 0 && pread(fd, head.data(), head.size(), 0) == ssize_t(head.size());
    if (fd >= 0)
      close(fd);
    out << " file " << (read_all ? std::to_string(fnv1a(head)) : "unreadable");
  } else if (S_ISFIFO(st.st_mode)) {
    out << " pipe";
  } else {
    out << " other";
  }
  return out.str();
}

// Snapshots of the inputs and targets, taken when the cases are made.
std::map<std::string, std::string> g_before;

void remember(const std::string &path) { g_before[path] = snapshot(path); }

::testing::AssertionResult left_alone(const std::string &path) {
  const std::string now = snapshot(path);
  if (now == g_before[path])
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " changed:\n  before: " << g_before[path]
                                       << "\n  after:  " << now;
}

constexpr char kPrecious[] = "precious";
const Bytes kPreciousBytes(kPrecious, kPrecious + sizeof kPrecious - 1);

// Every name in a folder and its subfolders, sorted, links not followed.
std::vector<std::string> names_in(const std::string &folder, const std::string &prefix = "") {
  std::vector<std::string> out;
  for (const auto &entry : fs::directory_iterator(folder)) {
    out.push_back(prefix + entry.path().filename().string());
    if (fs::is_directory(fs::symlink_status(entry.path()))) {
      for (const std::string &inner : names_in(entry.path().string(), out.back() + "/"))
        out.push_back(inner);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// --- Loads of things that are no picture file. -----------------------------

enum class Input { FOLDER, EMPTY, PIPE };

struct RefusedLoad {
  const char *name;
  Input input;
  int processors;                  // of the stored 4 x 2 record; 0: nothing stored
  const char *message;             // nullptr: no message; "%s" is the path
  std::vector<const char *> lines; // console lines that must appear
  OnHosts hosts = {};
};

constexpr char kNotExamined1[] = "file:%s:";
constexpr char kNotExamined2[] = "  file does not exist or is not readable.";
constexpr char kTooSmall[] =
    "Could not open '%s' height: 2 larger than filesize / (width \u00d7 2): needs 16 bytes; the "
    "file has 0";

// Without a dialog to ask, a size that fits nothing says how to load it.
const char *const kNoGeometry0 =
    PerHost<const char *>(
        "Could not open '%s': no known geometry has 0 bytes; to load it, call "
        "file-raw-yuv-422-load-raw with its width, height, subimages-x, subimages-y and raw-type",
        "Could not open '%s': no known geometry has 0 bytes; to load it, call "
        "file-raw-yuv-422-load with #:width, #:height, #:subimages-x, #:subimages-y and "
        "#:raw-type")
        .here();

constexpr char kIsAFolder[] = "Could not open '%s' for reading: Is a directory";
constexpr char kNotAFile[] = "Could not open '%s' for reading: not a regular file";
// GIMP 3 itself refuses a file argument that names a folder, a pipe, a
// device, a missing file or a link that leads nowhere, before the plug-in
// runs.
constexpr OnHosts kFileRefused = refused_by_gimp3(kGimp3RefusesTheFile);

// Nothing stored: no size gives a geometry, so there is nothing to load. A
// folder or a pipe is refused first, saying what it is.
const RefusedLoad kRefusedNothingStored[] = {
    {"folder-nothing-stored", Input::FOLDER, 0, kIsAFolder,
     {kNotExamined1, kNotExamined2,
      "file size:-1 bytes is not plausible (failed to guess width/height)"},
     kFileRefused},
    {"empty-nothing-stored", Input::EMPTY, 0, kNoGeometry0,
     {"file size:0 bytes is not plausible (failed to guess width/height)"}},
    {"pipe-nothing-stored", Input::PIPE, 0, kNotAFile,
     {"file size:0 bytes is not plausible (failed to guess width/height)"}, kFileRefused},
};

// A stored geometry on either decoder: refused before any image exists, at
// the load's one open, which never waits for a pipe's writer.
const RefusedLoad kRefusedStored[] = {
    {"folder-stored-sequential", Input::FOLDER, 1, kIsAFolder, {kNotExamined1, kNotExamined2},
     kFileRefused},
    {"folder-stored-parallel", Input::FOLDER, 4, kIsAFolder, {kNotExamined1, kNotExamined2},
     kFileRefused},
    {"empty-stored-sequential", Input::EMPTY, 1, kTooSmall, {}},
    {"empty-stored-parallel", Input::EMPTY, 4, kTooSmall, {}},
    {"pipe-stored-parallel", Input::PIPE, 4, kNotAFile, {}, kFileRefused},
};

// An interactive load opens its input before anything else, and the load
// dialog's preview reads it while the dialog runs: a folder or a pipe is
// refused at that open, before the dialog, and the open never waits for a
// writer.
struct InteractiveLoad {
  const char *name;
  Input input;
  const char *reason;
  OnHosts hosts = kFileRefused;
};
const InteractiveLoad kInteractive[] = {
    {"folder-interactive", Input::FOLDER, "Is a directory"},
    {"pipe-interactive", Input::PIPE, "not a regular file"},
};

// A name that cannot be examined, in every run mode and with a stored
// geometry that the size check would otherwise test: refused with the
// system's reason, not with the size check's message (an interactive load
// before its dialog).
enum class Unexaminable { MISSING, LINK_LOOP };
struct UnexaminableLoad {
  const char *name;
  Unexaminable input;
  const char *mode;
  const char *reason;
  OnHosts hosts = kFileRefused;
};
const UnexaminableLoad kUnexaminable[] = {
    {"missing-interactive", Unexaminable::MISSING, "RUN-INTERACTIVE",
     "No such file or directory"},
    {"missing-noninteractive", Unexaminable::MISSING, "RUN-NONINTERACTIVE",
     "No such file or directory"},
    {"missing-last-values", Unexaminable::MISSING, "RUN-WITH-LAST-VALS",
     "No such file or directory"},
    {"link-loop-interactive", Unexaminable::LINK_LOOP, "RUN-INTERACTIVE",
     "Too many levels of symbolic links"},
    {"link-loop-noninteractive", Unexaminable::LINK_LOOP, "RUN-NONINTERACTIVE",
     "Too many levels of symbolic links"},
    {"link-loop-last-values", Unexaminable::LINK_LOOP, "RUN-WITH-LAST-VALS",
     "Too many levels of symbolic links"},
};
const RawYuvVals kUnexaminableRecord = record(1, 4, 64, 64, 1, 1, 0);

std::string input_path(const GimpBatch &gimp, const RefusedLoad &c) {
  return raw_path(gimp, c.name);
}

void make_input(const std::string &path, Input input) {
  switch (input) {
    case Input::FOLDER:
      // A folder holding a raw file that must stay as it is.
      if (mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make the folder " + path);
      write_file(path + "/inside.422", random_bytes(80, 7));
      break;
    case Input::EMPTY:
      write_file(path, {});
      break;
    case Input::PIPE:
      if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("cannot make the pipe " + path);
      break;
  }
  remember(path);
}

// --- A sparse file of more than 4 GiB. --------------------------------------
// 2^32 + 614400 bytes: its low 32 bits are the size of a 640 x 480 picture,
// so a size cut to 32 bits would load that instead of the stored 32 x 130.

constexpr long long kSparseBytes = (1LL << 32) + 614400;
const RawFormat kSparseFile = raw_format(32, 130, 1, 1, UYVY);

struct SparseLoad {
  const char *name;
  int processors;
};
const SparseLoad kSparse[] = {{"sparse-4gib-sequential", 1}, {"sparse-4gib-parallel", 4}};

void make_sparse_file(const std::string &path, const Bytes &head, long long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path);
  const bool ok = ftruncate(fd, size) == 0 &&
                  pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size());
  if (close(fd) != 0 || !ok)
    throw std::runtime_error("cannot make a sparse file of " + std::to_string(size) +
                             " bytes at " + path);
}

// --- A file that shrinks after the size check. -----------------------------
// 40 x 150 (jobs of rows 0-63, 64-127 and 128-149 on the parallel path), cut
// to 70 whole rows and 30 bytes of row 70.

const RawFormat kShrinkFile = raw_format(40, 150, 1, 1, UYVY);
constexpr int kRowBytes = 40 * 2;
constexpr int kWholeRowsLeft = 70;
constexpr long kCutBytes = kWholeRowsLeft * kRowBytes + 30;

struct ShrinkLoad {
  const char *name;
  int processors;
  int rows_not_read;  // "a stored row could not be read" lines
};
const ShrinkLoad kShrink[] = {
    // The sequential decoder stops at the first row it lacks.
    {"shrinks-sequential", 1, 1},
    // The workers' short read says nothing; the load's error does.
    {"shrinks-parallel", 4, 0},
};

// --- Saves. ----------------------------------------------------------------

constexpr char kNothingStored[] =
    "Procedure execution of file-raw-yuv-422-save failed: "
    "Could not save '%s' with the last values: no values are stored yet, and without a "
    "display no dialog can ask for them; save once interactively, or call with "
    "RUN-NONINTERACTIVE and the parameters raw-type, subimages-x and subimages-y";

// Last values from a stored block that is not 28 bytes long: ignored, so
// there are no valid last values and the dialog would be needed.
struct RefusedSave {
  const char *name;
  size_t block_bytes;
  const char *line;
  OnHosts hosts = gimp2_only("GIMP 3 keeps named values, no data blocks");
};
const RefusedSave kRefusedSaves[] = {
    {"last-values-save-block-27-bytes", 27,
     "file-raw-yuv-422-save: ignoring stored values of 27 bytes (expected 28)"},
    {"last-values-save-block-29-bytes", 29,
     "file-raw-yuv-422-save: ignoring stored values of 29 bytes (expected 28)"},
};
// The block begins with a record that would otherwise be used.
const RawYuvVals kUsableSaveRecord = record(1, 1, 0, 0, 2, 3, 1);

// Last values from hostile records: brought into range, and the byte order
// written. The stored matrix is another picture's, which a picture that
// did not come from a .422 never takes: 12 x 6 is no known shape, so it is
// written whole.
struct HostileSave {
  const char *name;
  RawYuvVals stored;
  int width, height;
  RawFormat written;
  uint32_t seed;
};
const HostileSave kHostileSaves[] = {
    {"last-values-save-type-negative", record(1, 1, 0, 0, 2, 1, -5), 12, 6,
     raw_format(12, 6, 1, 1, UYVY), 101},
    {"last-values-save-type-and-counts-int32-min", record(1, 1, 0, 0, -3, INT32_MIN, INT32_MIN),
     12, 6, raw_format(12, 6, 1, 1, UYVY), 102},
    // Width, height and processors play no part in a save.
    {"last-values-save-hostile-size-fields", record(1, -7, -1, INT32_MAX, 2, 3, 1), 12, 6,
     raw_format(12, 6, 1, 1, YUYV), 103},
};

constexpr char kFolderSave[] = "save-onto-folder";

// Targets of a non-interactive save of an 8 x 6 picture, each in a folder
// of its own, which afterwards holds what it held before and nothing else:
// a pipe is refused without being opened (the batch would hang on it); a
// file is replaced by a new one with the old permission bits; a symbolic
// link (relative, into a subfolder) is written through and stays a link.
enum class SaveTarget { PIPE, FILE_MODE_0604, LINK_TO_FILE_MODE_0640, LINK_TO_NO_FILE };
struct TargetSave {
  const char *name;
  SaveTarget target;
  OnHosts hosts = {};
};
const TargetSave kTargetSaves[] = {
    {"save-onto-pipe", SaveTarget::PIPE, kFileRefused},
    {"save-over-file-mode-0604", SaveTarget::FILE_MODE_0604},
    {"save-through-link-to-file", SaveTarget::LINK_TO_FILE_MODE_0640},
    {"save-through-link-to-no-file", SaveTarget::LINK_TO_NO_FILE, kFileRefused},
};
const RawFormat kTargetFormat = raw_format(8, 6, 1, 1, UYVY);

std::string target_folder(const GimpBatch &gimp, const TargetSave &c) { return gimp.file(c.name); }
// The name the save is called with.
std::string save_name(const GimpBatch &gimp, const TargetSave &c) {
  return target_folder(gimp, c) + "/picture.422";
}
// The file that must hold the picture afterwards.
std::string written_file(const GimpBatch &gimp, const TargetSave &c) {
  const bool linked =
      c.target == SaveTarget::LINK_TO_FILE_MODE_0640 || c.target == SaveTarget::LINK_TO_NO_FILE;
  return target_folder(gimp, c) + (linked ? "/card/original.422" : "/picture.422");
}

// --- A full disk. -------------------------------------------------------------
// A tmpfs of 256 KiB over a folder of the batch, holding two 40,000-byte
// files to be saved over, filled up by a third but for 16 KiB. Neither new
// picture fits, not even in the place of the old file: the small one
// (60,000 bytes) fails at its last bytes, the large one (614,400) while it
// is written.

constexpr char kFullDisk[] = "full-disk";
constexpr size_t kDiskFreeBytes = 16384;
struct FullDiskSave {
  const char *name;
  int width, height;
};
const FullDiskSave kFullDiskSaves[] = {
    {"full-disk-60000-bytes", 200, 150},
    {"full-disk-614400-bytes", 640, 480},
};

std::string g_no_small_disk;  // why there is none here; the cases are then skipped
std::string g_small_disk;     // the mount point while mounted

std::string full_disk_target(const GimpBatch &gimp, const FullDiskSave &c) {
  return gimp.file(std::string(kFullDisk) + "/" + c.name + ".422");
}

bool write_text_file(const char *path, const std::string &text) {
  const int fd = open(path, O_WRONLY);
  const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0)
    close(fd);
  return ok;
}

// Mounts of this process (and of the GIMP it starts) from now on are its
// own. As root a mount namespace does; other users get one inside a user
// namespace of their own, keeping their user and group ids.
bool private_mounts(std::string *why) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) {
      *why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      return false;
    }
  } else {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      *why = std::string("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(errno);
      return false;
    }
    if (!write_text_file("/proc/self/setgroups", "deny") ||
        !write_text_file("/proc/self/uid_map", uid + " " + uid + " 1") ||
        !write_text_file("/proc/self/gid_map", gid + " " + gid + " 1")) {
      *why = "cannot map the user in a user namespace";
      return false;
    }
  }
  // Without this, a mount below a shared mount would show outside too.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("cannot make the mounts private: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Fills the disk of `folder` with one file but for `free_bytes`.
void fill_disk(const std::string &folder, size_t free_bytes) {
  const std::string filler = folder + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + filler);
  const Bytes block(4096, 0x77);
  off_t size = 0;
  for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;)
    size += n;
  const bool full = errno == ENOSPC;
  const bool cut = size >= off_t(free_bytes) && ftruncate(fd, size - off_t(free_bytes)) == 0;
  close(fd);
  struct statvfs disk;
  if (!full || !cut || statvfs(folder.c_str(), &disk) != 0 ||
      disk.f_bavail * disk.f_frsize != free_bytes)
    throw std::runtime_error("cannot fill the small disk at " + folder);
}

void make_small_disk(GimpBatch &gimp) {
  const std::string folder = gimp.file(kFullDisk);
  if (mkdir(folder.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make the folder " + folder);
  if (!private_mounts(&g_no_small_disk))
    return;
  if (mount("rawyuv-full-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
            "size=256k,mode=0755") != 0) {
    g_no_small_disk = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  g_small_disk = folder;
  for (const FullDiskSave &c : kFullDiskSaves)
    write_file(full_disk_target(gimp, c), random_bytes(40000, 141));
  fill_disk(folder, kDiskFreeBytes);
  remember(folder);
}

// The small disk goes before the batch removes its folder.
class SmallDiskUnmount : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!g_small_disk.empty() && umount2(g_small_disk.c_str(), MNT_DETACH) != 0)
      ADD_FAILURE() << "cannot unmount " << g_small_disk << ": " << std::strerror(errno);
    g_small_disk.clear();
  }
};
::testing::Environment *const kSmallDiskUnmount =
    ::testing::AddGlobalTestEnvironment(new SmallDiskUnmount);

// --- The one GIMP run. -------------------------------------------------------

std::map<std::string, Bytes> g_inputs;
std::map<std::string, Picture> g_pictures;

std::string input_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".in.ppm");
}

void add_refused_load(GimpBatch &gimp, const RefusedLoad &c) {
  make_input(input_path(gimp, c), c.input);
  const std::string store =
      c.processors == 0 ? "" : store_record(LOAD, record(1, c.processors, 4, 2, 1, 1, 0)) + "\n  ";
  gimp.add_case(c.name, store + load_and_export("RUN-NONINTERACTIVE", input_path(gimp, c),
                                                ppm_path(gimp, c.name)));
}

void add_cases(GimpBatch &gimp) {
  // Nothing stored yet.
  for (const RefusedLoad &c : kRefusedNothingStored)
    add_refused_load(gimp, c);

  for (const RefusedLoad &c : kRefusedStored)
    add_refused_load(gimp, c);

  for (const InteractiveLoad &c : kInteractive) {
    make_input(raw_path(gimp, c.name), c.input);
    gimp.add_case(c.name, load_and_export("RUN-INTERACTIVE", raw_path(gimp, c.name),
                                          ppm_path(gimp, c.name)));
  }

  for (const UnexaminableLoad &c : kUnexaminable) {
    const std::string file = raw_path(gimp, c.name);
    if (c.input == Unexaminable::LINK_LOOP && symlink(file.c_str(), file.c_str()) != 0)
      throw std::runtime_error("cannot make the link " + file);
    remember(file);
    gimp.add_case(c.name, store_record(LOAD, kUnexaminableRecord) + "\n  " +
                              load_and_export(c.mode, file, ppm_path(gimp, c.name)));
  }

  for (const SparseLoad &c : kSparse) {
    g_inputs[c.name] = random_raw_file(kSparseFile.geometry, 111);
    const std::string file = raw_path(gimp, c.name);
    make_sparse_file(file, g_inputs[c.name], kSparseBytes);
    remember(file);
    const Geometry &g = kSparseFile.geometry;
    gimp.add_case(c.name, store_record(LOAD, record(1, c.processors, g.width, g.height, 1, 1, 0)) +
                              "\n  " +
                              load_and_export("RUN-WITH-LAST-VALS", file, ppm_path(gimp, c.name)));
  }

  std::string shrinking;
  for (const ShrinkLoad &c : kShrink) {
    g_inputs[c.name] = random_raw_file(kShrinkFile.geometry, 121);
    const std::string file = raw_path(gimp, c.name);
    write_file(file, g_inputs[c.name]);
    shrinking += (shrinking.empty() ? "" : ":") + file;
    const Geometry &g = kShrinkFile.geometry;
    gimp.add_case(c.name, store_record(LOAD, record(1, c.processors, g.width, g.height, 1, 1, 0)) +
                              "\n  " +
                              load_and_export("RUN-WITH-LAST-VALS", file, ppm_path(gimp, c.name)));
  }
  const char *preloaded = getenv("LD_PRELOAD");
  gimp.bind_folder(fs::path(RAWYUV_SHRINK_SHIM).parent_path().string());
  gimp.set_env("LD_PRELOAD", std::string(RAWYUV_SHRINK_SHIM) +
                                 (preloaded != nullptr && *preloaded != '\0'
                                      ? ":" + std::string(preloaded)
                                      : ""));
  gimp.set_env("RAWYUV_SHRINK_FILE", shrinking);
  gimp.set_env("RAWYUV_SHRINK_TO", std::to_string(kCutBytes));

  // Saves.
  {
    const std::string folder = raw_path(gimp, kFolderSave);
    if (mkdir(folder.c_str(), 0755) != 0)
      throw std::runtime_error("cannot make the folder " + folder);
    write_file(folder + "/inside.422", kPreciousBytes);
    remember(folder);
    g_pictures[kFolderSave] = random_picture(8, 6, 131);
    write_ppm(input_ppm(gimp, kFolderSave), g_pictures[kFolderSave]);
    gimp.add_case(kFolderSave,
                  save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, kFolderSave), folder, 0, 1, 1));
  }

  for (const TargetSave &c : kTargetSaves) {
    const std::string folder = target_folder(gimp, c);
    const std::string name = save_name(gimp, c);
    fs::create_directories(folder + "/card");
    switch (c.target) {
      case SaveTarget::PIPE:
        if (mkfifo(name.c_str(), 0644) != 0)
          throw std::runtime_error("cannot make the pipe " + name);
        break;
      case SaveTarget::FILE_MODE_0604:
        write_file(name, kPreciousBytes);
        fs::permissions(name, fs::perms(0604));
        break;
      case SaveTarget::LINK_TO_FILE_MODE_0640:
        write_file(written_file(gimp, c), kPreciousBytes);
        fs::permissions(written_file(gimp, c), fs::perms(0640));
        fs::create_symlink("card/original.422", name);
        break;
      case SaveTarget::LINK_TO_NO_FILE:
        fs::create_symlink("card/original.422", name);
        break;
    }
    remember(folder);
    g_pictures[c.name] = random_picture(8, 6, 151);
    write_ppm(input_ppm(gimp, c.name), g_pictures[c.name]);
    gimp.add_case(c.name, save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, c.name), name, 0, 1, 1));
  }

  make_small_disk(gimp);
  for (const FullDiskSave &c : kFullDiskSaves) {
    if (!g_no_small_disk.empty())
      break;
    write_ppm(input_ppm(gimp, c.name), random_picture(c.width, c.height, 161));
    gimp.add_case(c.name, save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, c.name),
                                   full_disk_target(gimp, c), 0, 1, 1));
  }

  for (const RefusedSave &c : kRefusedSaves) {
    if (!c.hosts.runs_here())
      continue;
    const std::string target = raw_path(gimp, c.name);
    write_file(target, kPreciousBytes);
    remember(target);
    write_ppm(input_ppm(gimp, c.name), random_picture(8, 6, 132));
    Bytes block = record_bytes(kUsableSaveRecord);
    block.resize(c.block_bytes, 0);
    gimp.add_case(c.name, store_bytes(SAVE, block) + "\n  " +
                              save_ppm("RUN-WITH-LAST-VALS", input_ppm(gimp, c.name), target, 0,
                                       1, 1));
  }

  for (const HostileSave &c : kHostileSaves) {
    g_pictures[c.name] = random_picture(c.width, c.height, c.seed);
    write_ppm(input_ppm(gimp, c.name), g_pictures[c.name]);
    gimp.add_case(c.name, store_record(SAVE, c.stored) + "\n  " +
                              save_ppm("RUN-WITH-LAST-VALS", input_ppm(gimp, c.name),
                                       raw_path(gimp, c.name), 0, 1, 1));
  }
}

class FaultsInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("faults", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }
};

// --- Refused loads. -----------------------------------------------------------

class RefusedLoadTest : public FaultsInGimp, public ::testing::WithParamInterface<RefusedLoad> {};

TEST_P(RefusedLoadTest, FailsWithoutImageAndLeavesTheInputAlone) {
  const RefusedLoad &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  const std::string path = input_path(gimp(), c);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, c.message == nullptr ? std::string(kLoadFailed)
                                          : std::string(kLoadFailed) + ": " + fill(c.message, path));
  EXPECT_EQ(o.int_fact("images"), 0);
  for (const char *line : c.lines) {
    EXPECT_TRUE(o.printed(fill(line, path))) << "missing line '" << fill(line, path) << "'\n"
                                             << o.describe();
  }
  EXPECT_FALSE(o.printed_containing("a stored row could not be read")) << o.describe();
  EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
  EXPECT_TRUE(left_alone(path));
}

INSTANTIATE_TEST_SUITE_P(NothingStored, RefusedLoadTest,
                         ::testing::ValuesIn(kRefusedNothingStored), param_name<RefusedLoad>);
INSTANTIATE_TEST_SUITE_P(Stored, RefusedLoadTest, ::testing::ValuesIn(kRefusedStored),
                         param_name<RefusedLoad>);

class InteractiveLoadTest : public FaultsInGimp,
                            public ::testing::WithParamInterface<InteractiveLoad> {};

TEST_P(InteractiveLoadTest, IsRefusedAtTheOpenWithTheReason) {
  const InteractiveLoad &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  const std::string path = raw_path(gimp(), c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, std::string(kLoadFailed) + ": Could not open '" + path +
                         "' for reading: " + c.reason);
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_TRUE(left_alone(path));
}

INSTANTIATE_TEST_SUITE_P(Faults, InteractiveLoadTest, ::testing::ValuesIn(kInteractive),
                         param_name<InteractiveLoad>);

class UnexaminableLoadTest : public FaultsInGimp,
                             public ::testing::WithParamInterface<UnexaminableLoad> {};

TEST_P(UnexaminableLoadTest, IsRefusedWithTheSystemsReasonInEveryRunMode) {
  const UnexaminableLoad &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  const std::string path = raw_path(gimp(), c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, std::string(kLoadFailed) + ": Could not open '" + path +
                         "' for reading: " + c.reason);
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_TRUE(o.printed(fill(kNotExamined1, path))) << o.describe();
  EXPECT_TRUE(o.printed(kNotExamined2)) << o.describe();
  EXPECT_FALSE(o.printed_containing("larger than filesize")) << o.describe();
  EXPECT_TRUE(left_alone(path));
}

INSTANTIATE_TEST_SUITE_P(Faults, UnexaminableLoadTest, ::testing::ValuesIn(kUnexaminable),
                         param_name<UnexaminableLoad>);

// --- Loads of files that change or are very large. ------------------------------

class SparseLoadTest : public FaultsInGimp, public ::testing::WithParamInterface<SparseLoad> {};

TEST_P(SparseLoadTest, LoadsTheStoredGeometryFromTheStartOfTheFile) {
  const SparseLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  expect_loaded_image(o, kSparseFile.geometry.width, kSparseFile.geometry.height);
  EXPECT_TRUE(o.printed("file size:" + std::to_string(kSparseBytes) +
                        " bytes is not plausible (failed to guess width/height)"))
      << o.describe();
  EXPECT_TRUE(same_pixels(decode_expected(g_inputs[c.name], kSparseFile),
                          read_ppm(ppm_path(gimp(), c.name))));
  EXPECT_FALSE(o.printed_containing("a stored row could not be read")) << o.describe();
  EXPECT_TRUE(left_alone(raw_path(gimp(), c.name)));
}

INSTANTIATE_TEST_SUITE_P(Faults, SparseLoadTest, ::testing::ValuesIn(kSparse),
                         param_name<SparseLoad>);

class ShrinkLoadTest : public FaultsInGimp, public ::testing::WithParamInterface<ShrinkLoad> {};

// A picture with rows the file no longer gives is not the file's picture:
// the load fails, says why, and leaves no image.
TEST_P(ShrinkLoadTest, FailsSayingTheFileEndedEarlyAndLeavesNoImage) {
  const ShrinkLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  const Bytes &original = g_inputs[c.name];
  const std::string file = raw_path(gimp(), c.name);
  // The shim did cut the file, and the load wrote nothing to it.
  EXPECT_TRUE(same_bytes(Bytes(original.begin(), original.begin() + kCutBytes), read_file(file)));
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, std::string(kLoadFailed) + ": Could not read '" + file +
                         "': the file ended before the whole picture was read");
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
  const long failures =
      std::count(o.console.begin(), o.console.end(), "a stored row could not be read");
  EXPECT_EQ(failures, c.rows_not_read) << o.describe();
}

INSTANTIATE_TEST_SUITE_P(Faults, ShrinkLoadTest, ::testing::ValuesIn(kShrink),
                         param_name<ShrinkLoad>);

// --- Saves. ---------------------------------------------------------------------

TEST_F(FaultsInGimp, SaveOntoAFolderFailsAndLeavesTheFolderAlone) {
  RAWYUV_EXPECT_ON_THIS_HOST(kFileRefused, outcome(kFolderSave));
  const CaseOutcome &o = outcome(kFolderSave);
  const std::string folder = raw_path(gimp(), kFolderSave);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, host_text(kSaveFailed) + ": Could not open '" + folder +
                         "' for writing: Is a directory");
  EXPECT_TRUE(same_bytes(kPreciousBytes, read_file(folder + "/inside.422")));
  EXPECT_TRUE(left_alone(folder));
}

class TargetSaveTest : public FaultsInGimp, public ::testing::WithParamInterface<TargetSave> {};

TEST_P(TargetSaveTest, RefusesAPipeWritesThroughLinksAndKeepsPermissionBits) {
  const TargetSave &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  const std::string folder = target_folder(gimp(), c);
  ASSERT_TRUE(o.reported) << o.describe();
  if (c.target == SaveTarget::PIPE) {
    ASSERT_FALSE(o.ok) << o.describe();
    EXPECT_EQ(o.error, host_text(kSaveFailed) + ": Could not open '" + save_name(gimp(), c) +
                           "' for writing: not a regular file");
    EXPECT_TRUE(left_alone(folder));
    return;
  }
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_TRUE(same_bytes(encode_expected(g_pictures[c.name], kTargetFormat),
                         read_file(written_file(gimp(), c))));
  std::vector<std::string> names = {"card", "picture.422"};
  switch (c.target) {
    case SaveTarget::FILE_MODE_0604:
      EXPECT_EQ(mode_of(written_file(gimp(), c)), mode_t(0604));
      break;
    case SaveTarget::LINK_TO_FILE_MODE_0640:
      EXPECT_EQ(mode_of(written_file(gimp(), c)), mode_t(0640));
      [[fallthrough]];
    case SaveTarget::LINK_TO_NO_FILE:
      EXPECT_TRUE(fs::is_symlink(save_name(gimp(), c)));
      EXPECT_EQ(fs::read_symlink(save_name(gimp(), c)), "card/original.422");
      names.insert(names.begin() + 1, "card/original.422");
      break;
    case SaveTarget::PIPE:
      break;
  }
  EXPECT_EQ(names_in(folder), names) << "nothing beside the target";
}

INSTANTIATE_TEST_SUITE_P(Faults, TargetSaveTest, ::testing::ValuesIn(kTargetSaves),
                         param_name<TargetSave>);

class FullDiskTest : public FaultsInGimp, public ::testing::WithParamInterface<FullDiskSave> {};

// The old file byte for byte, and no partial file under any name.
TEST_P(FullDiskTest, FailsSayingSoAndLeavesTheOldFileAndNothingElse) {
  // Root can always have a mount namespace (make test runs as root on CI);
  // a user gets one only where the system allows user namespaces.
  if (!g_no_small_disk.empty() && geteuid() == 0)
    FAIL() << "no small disk, though root can mount one: " << g_no_small_disk;
  if (!g_no_small_disk.empty())
    GTEST_SKIP() << "no small disk for a user without root where user namespaces are off: "
                 << g_no_small_disk;
  const FullDiskSave &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, host_text(kSaveFailed) + ": Could not write '" +
                         full_disk_target(gimp(), c) + "': No space left on device");
  EXPECT_TRUE(same_bytes(random_bytes(40000, 141), read_file(full_disk_target(gimp(), c))));
  EXPECT_TRUE(left_alone(gimp().file(kFullDisk)));
}

INSTANTIATE_TEST_SUITE_P(Faults, FullDiskTest, ::testing::ValuesIn(kFullDiskSaves),
                         param_name<FullDiskSave>);

class RefusedSaveTest : public FaultsInGimp, public ::testing::WithParamInterface<RefusedSave> {};

TEST_P(RefusedSaveTest, IgnoresTheBlockFailsAndLeavesTheTargetAlone) {
  const RefusedSave &c = GetParam();
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(c.hosts);
  const CaseOutcome &o = outcome(c.name);
  const std::string target = raw_path(gimp(), c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, fill(kNothingStored, target));
  EXPECT_TRUE(o.printed(c.line)) << c.line << "\n" << o.describe();
  EXPECT_TRUE(same_bytes(kPreciousBytes, read_file(target)));
  EXPECT_TRUE(left_alone(target));
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedSaveTest, ::testing::ValuesIn(kRefusedSaves),
                         param_name<RefusedSave>);

class HostileSaveTest : public FaultsInGimp, public ::testing::WithParamInterface<HostileSave> {};

TEST_P(HostileSaveTest, WritesWithTheRecordBroughtIntoRange) {
  const HostileSave &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_TRUE(same_bytes(encode_expected(g_pictures[c.name], c.written),
                         read_file(raw_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileSaveTest, ::testing::ValuesIn(kHostileSaves),
                         param_name<HostileSave>);

}  // namespace
