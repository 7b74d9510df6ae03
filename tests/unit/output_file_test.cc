// The save's output file: what it replaces, what it refuses without opening,
// which mode the new file gets, and that nothing but the target's old or
// whole new bytes is ever left under any name.
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/save/output_file.h"

using namespace rawyuv;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Staging = OutputFile::Staging;
using Status = OutputFile::Status;

const Staging kStagings[] = {Staging::UNNAMED, Staging::HIDDEN_NAME};

const char *staging_name(Staging s) { return s == Staging::UNNAMED ? "unnamed" : "hidden name"; }

// A folder of the test's own, removed with everything in it.
class Folder {
 public:
  Folder() {
    gchar *dir = g_dir_make_tmp("rawyuv-output-XXXXXX", nullptr);
    if (dir == nullptr)
      ADD_FAILURE() << "cannot make a temporary folder";
    else
      path_ = dir;
    g_free(dir);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;

  std::string path(const std::string &name) const { return path_ + "/" + name; }

  // Every name in the folder and its subfolders, sorted, relative to it.
  // Links are listed, not followed.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    list(path_, "", &out);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static void list(const std::string &folder, const std::string &prefix,
                   std::vector<std::string> *out) {
    for (const auto &entry : fs::directory_iterator(folder)) {
      const std::string name = prefix + entry.path().filename().string();
      out->push_back(name);
      if (fs::is_directory(fs::symlink_status(entry.path())))
        list(entry.path().string(), name + "/", out);
    }
  }

  std::string path_;
};

Bytes pattern(size_t count, uint8_t seed) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = uint8_t(seed + i * 7 + i / 251);
  return bytes;
}

void write_bytes(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

Bytes read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// What open(..., O_CREAT, 0666) gives under the umask.
mode_t plain_create_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

ino_t inode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Writes `bytes` in pieces of `piece` bytes.
bool write_in_pieces(OutputFile &out, const Bytes &bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece)
    if (!out.write(bytes.data() + at, std::min(piece, bytes.size() - at)))
      return false;
  return true;
}

// Writes beyond `bytes` fail with EFBIG (instead of ending the process with
// SIGXFSZ) while one of these lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

// Runs `check` in a child process without the given capabilities and
// gives what it returned (0..254); 255 when the child could not drop them,
// -1 when it crashed.
template <typename Check>
int without_capabilities(std::initializer_list<int> caps, Check check) {
  const pid_t pid = fork();
  if (pid == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
      _exit(255);
    for (const int cap : caps)
      data[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &header, data) != 0)
      _exit(255);
    _exit(check());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `check` without the capabilities that let root read and write any
// file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that file modes hold for
// it as for any user.
template <typename Check>
int as_any_user(Check check) {
  return without_capabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, check);
}

// Old bytes are replaced whole, in pieces small and large (beyond the
// buffer too); until the commit the target holds its old bytes, and only a
// hidden replacement shows beside it.
TEST(OutputFile, ReplacesTheTargetOnlyAtTheCommitKeepingItsPermissionBits) {
  const Bytes old_bytes = pattern(40000, 1);
  const Bytes new_bytes = pattern(700000, 2);
  for (const Staging staging : kStagings) {
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0755)}) {
      for (const size_t piece : {size_t(1000), size_t(new_bytes.size())}) {
        SCOPED_TRACE(std::string(staging_name(staging)) + ", mode " + std::to_string(mode) +
                     ", pieces of " + std::to_string(piece));
        Folder folder;
        const std::string target = folder.path("picture.422");
        write_bytes(target, old_bytes);
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        const ino_t old_inode = inode_of(target);

        OutputFile out = OutputFile::open(target.c_str(), staging);
        ASSERT_EQ(out.status(), Status::OPEN) << g_strerror(out.error_number());
        EXPECT_EQ(out.target(), target);
        ASSERT_TRUE(write_in_pieces(out, new_bytes, piece));
        EXPECT_EQ(read_bytes(target), old_bytes);
        const std::vector<std::string> names = folder.names();
        if (staging == Staging::UNNAMED) {
          EXPECT_EQ(names, std::vector<std::string>{"picture.422"});
        } else {
          ASSERT_EQ(names.size(), 2u);
          EXPECT_EQ(names[0].rfind(".picture.422.", 0), 0u) << names[0];
          EXPECT_EQ(names[0].size(), std::string(".picture.422.XXXXXX").size());
          EXPECT_EQ(mode_of(folder.path(names[0])), mode_t(0600)) << "only the owner reads it";
        }

        ASSERT_TRUE(out.commit()) << g_strerror(out.error_number());
        EXPECT_EQ(out.status(), Status::COMMITTED);
        EXPECT_EQ(read_bytes(target), new_bytes);
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_NE(inode_of(target), old_inode) << "a new file took the name";
        EXPECT_EQ(folder.names(), std::vector<std::string>{"picture.422"});
      }
    }
  }
}

// The replacement of a file of another user keeps its owner and group
// where the saver may give them away: root may. Without that right it
// keeps the group when the saver is in it, else it stays the saver's, and
// the save succeeds either way.
TEST(OutputFile, AReplacementKeepsTheOwnerAndGroupOfTheTarget) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can make a target that another user owns";
  constexpr uid_t OWNER = 4242;
  constexpr gid_t GROUP = 4343;
  const struct {
    const char *what;
    bool may_give_away, in_group;
    uid_t owner;
    gid_t group;
  } cases[] = {
      {"as root", true, false, OWNER, GROUP},
      {"without CAP_CHOWN, in the target's group", false, true, geteuid(), GROUP},
      {"without CAP_CHOWN", false, false, geteuid(), getegid()},
  };
  const Bytes new_bytes = pattern(3000, 14);
  for (const Staging staging : kStagings) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", " + c.what);
      Folder folder;
      const std::string target = folder.path("theirs.422");
      write_bytes(target, pattern(500, 13));
      ASSERT_EQ(chown(target.c_str(), OWNER, GROUP), 0);
      ASSERT_EQ(chmod(target.c_str(), 0666), 0);
      const auto save = [&] {
        OutputFile out = OutputFile::open(target.c_str(), staging);
        return out.status() == Status::OPEN &&
               out.write(new_bytes.data(), new_bytes.size()) && out.commit();
      };
      if (c.may_give_away) {
        ASSERT_TRUE(save());
      } else {
        const int saved = without_capabilities({CAP_CHOWN}, [&] {
          const gid_t groups[] = {GROUP};
          if (c.in_group && setgroups(1, groups) != 0)
            return 2;
          return save() ? 0 : 1;
        });
        ASSERT_EQ(saved, 0) << "1: the save failed, 2: no group to join";
      }
      struct stat st;
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.owner);
      EXPECT_EQ(st.st_gid, c.group);
      EXPECT_EQ(st.st_mode & 07777, 0666u);
      EXPECT_EQ(read_bytes(target), new_bytes);
      EXPECT_EQ(folder.names(), std::vector<std::string>{"theirs.422"});
    }
  }
}

TEST(OutputFile, ANewFileGetsTheModeOfAPlainCreateUnderTheUmask) {
  for (const Staging staging : kStagings) {
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", umask " + std::to_string(mask));
      Folder folder;
      const std::string target = folder.path("new.422");
      const mode_t saved = umask(mask);
      OutputFile out = OutputFile::open(target.c_str(), staging);
      umask(saved);
      ASSERT_EQ(out.status(), Status::OPEN);
      ASSERT_TRUE(out.write("abcd", 4));
      ASSERT_TRUE(out.commit());
      EXPECT_EQ(read_bytes(target), (Bytes{'a', 'b', 'c', 'd'}));
      EXPECT_EQ(mode_of(target), 0666 & ~mask);
      EXPECT_EQ(folder.names(), std::vector<std::string>{"new.422"});
    }
  }
}

// Without the wait for the disk (a thumbnail, a cache entry) the commit is
// the same rename: the target keeps its old bytes until then, and only the
// new file is left.
TEST(OutputFile, ACommitWithoutSyncStillReplacesTheTargetOnlyAtTheEnd) {
  const Bytes old_bytes = pattern(4000, 4);
  const Bytes new_bytes = pattern(90000, 5);
  for (const Staging staging : kStagings) {
    SCOPED_TRACE(staging_name(staging));
    Folder folder;
    const std::string target = folder.path("thumbnail.png");
    write_bytes(target, old_bytes);
    OutputFile out = OutputFile::open(target.c_str(), staging, OutputFile::Sync::NONE);
    ASSERT_EQ(out.status(), Status::OPEN) << g_strerror(out.error_number());
    ASSERT_TRUE(write_in_pieces(out, new_bytes, 1000));
    EXPECT_EQ(read_bytes(target), old_bytes);
    ASSERT_TRUE(out.commit()) << g_strerror(out.error_number());
    EXPECT_EQ(read_bytes(target), new_bytes);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"thumbnail.png"});
  }
}

// A save that ends before its commit (its picture could not be had, the
// shell gave up) leaves the folder as it was.
TEST(OutputFile, AReplacementThatIsNotCommittedLeavesNothing) {
  const Bytes old_bytes = pattern(5000, 3);
  for (const Staging staging : kStagings) {
    for (const bool existed : {true, false}) {
      SCOPED_TRACE(std::string(staging_name(staging)) + (existed ? ", over a file" : ", new"));
      Folder folder;
      const std::string target = folder.path("picture.422");
      if (existed) {
        write_bytes(target, old_bytes);
      }
      const std::vector<std::string> before = folder.names();
      {
        OutputFile out = OutputFile::open(target.c_str(), staging);
        ASSERT_EQ(out.status(), Status::OPEN);
        ASSERT_TRUE(write_in_pieces(out, pattern(300000, 4), 4096));
        OutputFile moved = std::move(out);  // the replacement goes with a move
        EXPECT_EQ(out.status(), Status::CANNOT_OPEN);
        EXPECT_FALSE(out.write("x", 1));
        EXPECT_FALSE(out.commit());
        ASSERT_EQ(moved.status(), Status::OPEN);
      }
      EXPECT_EQ(folder.names(), before);
      if (existed) {
        EXPECT_EQ(read_bytes(target), old_bytes);
      }
    }
  }
}

// A link is followed to the file it names, relative to the link's folder;
// that file is replaced (or made), the links stay as they were.
TEST(OutputFile, WritesThroughSymbolicLinksAndKeepsThem) {
  const Bytes new_bytes = pattern(1234, 5);
  const struct {
    const char *name;
    bool file_exists;  // the file at the end of the links
    int links;         // how many links lead to it
  } cases[] = {
      {"a link to a file", true, 1},
      {"a link to a link to a file", true, 2},
      {"a link to a name without a file", false, 1},
  };
  for (const Staging staging : kStagings) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", " + c.name);
      Folder folder;
      ASSERT_TRUE(fs::create_directory(folder.path("cards")));
      ASSERT_TRUE(fs::create_directory(folder.path("links")));
      const std::string real = folder.path("cards/real.422");
      if (c.file_exists) {
        write_bytes(real, pattern(99, 6));
        ASSERT_EQ(chmod(real.c_str(), 0640), 0);
      }
      // links/l1 -> ../cards/real.422, links/l2 -> l1
      ASSERT_EQ(symlink("../cards/real.422", folder.path("links/l1").c_str()), 0);
      if (c.links == 2) {
        ASSERT_EQ(symlink("l1", folder.path("links/l2").c_str()), 0);
      }
      const std::string link = folder.path("links/l" + std::to_string(c.links));

      OutputFile out = OutputFile::open(link.c_str(), staging);
      ASSERT_EQ(out.status(), Status::OPEN) << g_strerror(out.error_number());
      EXPECT_EQ(fs::weakly_canonical(out.target()), fs::weakly_canonical(real));
      ASSERT_TRUE(out.write(new_bytes.data(), new_bytes.size()));
      ASSERT_TRUE(out.commit()) << g_strerror(out.error_number());

      EXPECT_EQ(read_bytes(real), new_bytes);
      EXPECT_EQ(read_bytes(link), new_bytes);
      EXPECT_EQ(mode_of(real), c.file_exists ? mode_t(0640) : plain_create_mode());
      EXPECT_TRUE(fs::is_symlink(folder.path("links/l1")));
      EXPECT_EQ(fs::read_symlink(folder.path("links/l1")), "../cards/real.422");
      if (c.links == 2) {
        EXPECT_EQ(fs::read_symlink(folder.path("links/l2")), "l1");
      }
      std::vector<std::string> want = {"cards", "cards/real.422", "links", "links/l1"};
      if (c.links == 2)
        want.push_back("links/l2");
      EXPECT_EQ(folder.names(), want);
    }
  }
}

// With Links::REPLACE a link at the name is a name like any other: the
// commit replaces the link itself with the new file, and what the link
// names (a file, nothing, a folder, the link itself) is left as it was.
TEST(OutputFile, ReplacesALinkAsANameLeavingWhatItNames) {
  const Bytes new_bytes = pattern(2345, 8);
  const Bytes kept = pattern(77, 9);
  const struct {
    const char *name;
    const char *text;  // the link's, from the folder "out"
  } cases[] = {
      {"a link to a file elsewhere", "../elsewhere/photo.jpg"},
      {"a link to a name without a file", "../elsewhere/none.png"},
      {"a link to a folder", "../elsewhere"},
      {"a link to itself", "shot.png"},
  };
  for (const Staging staging : kStagings) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", " + c.name);
      Folder folder;
      ASSERT_TRUE(fs::create_directory(folder.path("out")));
      ASSERT_TRUE(fs::create_directory(folder.path("elsewhere")));
      write_bytes(folder.path("elsewhere/photo.jpg"), kept);
      const std::string name = folder.path("out/shot.png");
      ASSERT_EQ(symlink(c.text, name.c_str()), 0);

      OutputFile out = OutputFile::open(name.c_str(), staging, OutputFile::Sync::TO_DISK,
                                        OutputFile::Links::REPLACE);
      ASSERT_EQ(out.status(), Status::OPEN) << g_strerror(out.error_number());
      EXPECT_EQ(out.target(), name);
      ASSERT_TRUE(out.write(new_bytes.data(), new_bytes.size()));
      ASSERT_TRUE(out.commit()) << g_strerror(out.error_number());

      EXPECT_FALSE(fs::is_symlink(name));
      EXPECT_EQ(read_bytes(name), new_bytes);
      EXPECT_EQ(mode_of(name), plain_create_mode());
      EXPECT_EQ(read_bytes(folder.path("elsewhere/photo.jpg")), kept);
      EXPECT_EQ(folder.names(),
                (std::vector<std::string>{"elsewhere", "elsewhere/photo.jpg", "out", "out/shot.png"}));
    }
  }
}

// The hidden replacements a save killed before its commit left: removed by
// a later save to that name, where no living save holds them. The living
// save's replacement (made by another OutputFile, in this process: the
// lock is its open file's), an empty one just made (a save about to take
// its lock) and the leftovers of other names stay.
TEST(OutputFile, RemovesTheLeftoversOfKilledSavesOnlyThoseNoSaveHolds) {
  Folder folder;
  const std::string target = folder.path("picture.422");
  const Bytes old_bytes = pattern(100, 1);
  write_bytes(target, old_bytes);
  // Beyond the buffer: written to the hidden file at once.
  const Bytes large = pattern(300000, 2);
  // A save killed (SIGKILL: no destructor runs) in the middle of its writes.
  const pid_t pid = fork();
  if (pid == 0) {
    OutputFile out = OutputFile::open(target.c_str(), Staging::HIDDEN_NAME);
    if (out.is_open() && out.write(large.data(), large.size()))
      raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the killed save could not write";
  const std::vector<std::string> after_kill = folder.names();
  ASSERT_EQ(after_kill.size(), 2u);
  const std::string killed = after_kill[0] == "picture.422" ? after_kill[1] : after_kill[0];
  // One that a save without a lock left, whole; an empty one of now; another name's.
  write_bytes(folder.path(".picture.422.Unlock"), pattern(50, 3));
  write_bytes(folder.path(".picture.422.Empty0"), {});
  write_bytes(folder.path(".other.422.Abcdef"), pattern(50, 4));

  OutputFile living = OutputFile::open(target.c_str(), Staging::HIDDEN_NAME);
  ASSERT_EQ(living.status(), Status::OPEN);
  ASSERT_TRUE(living.write(large.data(), large.size()));
  std::vector<std::string> living_names = folder.names();

  for (const Staging staging : kStagings) {
    SCOPED_TRACE(staging_name(staging));
    OutputFile later = OutputFile::open(target.c_str(), staging);
    ASSERT_EQ(later.status(), Status::OPEN);
    std::vector<std::string> removed;
    for (const OutputFile::Leftover &left : later.remove_leftovers())
      removed.push_back(left.name + " " + std::to_string(left.bytes));
    std::sort(removed.begin(), removed.end());
    if (staging == Staging::UNNAMED) {
      std::vector<std::string> want = {killed + " 300000", ".picture.422.Unlock 50"};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(removed, want);
    } else {
      EXPECT_TRUE(removed.empty());
    }
    EXPECT_EQ(read_bytes(target), old_bytes);
  }
  std::vector<std::string> want;
  for (const std::string &name : living_names)
    if (name != killed && name != ".picture.422.Unlock")
      want.push_back(name);
  EXPECT_EQ(folder.names(), want);
  EXPECT_EQ(want.size(), 4u);  // the target, the living save's, the empty one, the other name's

  ASSERT_TRUE(living.commit()) << g_strerror(living.error_number());
  EXPECT_EQ(read_bytes(target), large);
}

// Refused at open(), with nothing made anywhere: names that are no regular
// file are examined, never opened, so a pipe without a reader cannot make
// the save wait (this test would hang).
TEST(OutputFile, RefusesWhatIsNoRegularFileWithoutOpeningIt) {
  Folder folder;
  ASSERT_EQ(mkfifo(folder.path("pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("pipe", folder.path("link-to-pipe").c_str()), 0);
  ASSERT_TRUE(fs::create_directory(folder.path("folder")));
  write_bytes(folder.path("folder/inside.422"), pattern(10, 7));
  ASSERT_EQ(symlink("loop", folder.path("loop").c_str()), 0);
  write_bytes(folder.path("file.422"), pattern(10, 8));
  const std::vector<std::string> before = folder.names();

  const struct {
    const char *name;
    std::string path;
    Status status;
    int error_number;
  } cases[] = {
      {"a pipe", folder.path("pipe"), Status::NOT_REGULAR, 0},
      {"a link to a pipe", folder.path("link-to-pipe"), Status::NOT_REGULAR, 0},
      {"a device", "/dev/null", Status::NOT_REGULAR, 0},
      {"a folder", folder.path("folder"), Status::IS_FOLDER, EISDIR},
      {"a link to itself", folder.path("loop"), Status::CANNOT_OPEN, ELOOP},
      {"a name in a missing folder", folder.path("missing/new.422"), Status::CANNOT_OPEN, ENOENT},
      {"a name below a file", folder.path("file.422/new.422"), Status::CANNOT_OPEN, ENOTDIR},
      {"a missing folder's name with a slash", folder.path("missing/"), Status::CANNOT_OPEN,
       EISDIR},
  };
  for (const Staging staging : kStagings) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", " + c.name);
      OutputFile out = OutputFile::open(c.path.c_str(), staging);
      EXPECT_EQ(out.status(), c.status);
      EXPECT_EQ(out.error_number(), c.error_number) << g_strerror(out.error_number());
      EXPECT_FALSE(out.write("x", 1));
      EXPECT_FALSE(out.commit());
      EXPECT_EQ(folder.names(), before);
    }
  }
  const OutputFile none = OutputFile::open(nullptr);
  EXPECT_EQ(none.status(), Status::CANNOT_OPEN);
  EXPECT_EQ(none.error_number(), ENOENT);
}

// Replacing asks for the folder's permissions, yet a read-only file stays
// refused, as an open for writing refuses it; so is a file in a folder one
// may not write into, where no replacement can be made.
TEST(OutputFile, RefusesWhatItsUserMayNotWrite) {
  const Bytes old_bytes = pattern(100, 12);
  const struct {
    const char *name;
    mode_t file_mode, folder_mode;
  } cases[] = {
      {"a read-only file", 0444, 0755},
      {"a writable file in a read-only folder", 0644, 0555},
  };
  for (const Staging staging : kStagings) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", " + c.name);
      Folder folder;
      ASSERT_TRUE(fs::create_directory(folder.path("photos")));
      const std::string target = folder.path("photos/original.422");
      write_bytes(target, old_bytes);
      ASSERT_EQ(chmod(target.c_str(), c.file_mode), 0);
      ASSERT_EQ(chmod(folder.path("photos").c_str(), c.folder_mode), 0);
      const int outcome = as_any_user([&] {
        OutputFile out = OutputFile::open(target.c_str(), staging);
        if (out.status() != Status::CANNOT_OPEN)
          return 200;
        return out.error_number();
      });
      EXPECT_EQ(outcome, EACCES) << "200: not refused";
      chmod(folder.path("photos").c_str(), 0755);
      EXPECT_EQ(read_bytes(target), old_bytes);
      EXPECT_EQ(folder.names(), (std::vector<std::string>{"photos", "photos/original.422"}));
    }
  }
}

// A disk that fills (here a file size limit: EFBIG) while writing or at the
// commit's last bytes: the replacement goes at once, the target stays.
TEST(OutputFile, AFailedWriteRemovesTheReplacementAndKeepsTheTarget) {
  const Bytes old_bytes = pattern(40000, 9);
  const Bytes new_bytes = pattern(600000, 10);
  const struct {
    const char *name;
    rlim_t limit;  // bytes a file may hold
  } cases[] = {
      {"while the buffer is written out", 100000},
      {"at the commit, the last bytes", 590000},
  };
  for (const Staging staging : kStagings) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(staging_name(staging)) + ", " + c.name);
      Folder folder;
      const std::string target = folder.path("picture.422");
      write_bytes(target, old_bytes);
      OutputFile out = OutputFile::open(target.c_str(), staging);
      ASSERT_EQ(out.status(), Status::OPEN);
      bool written, committed;
      {
        FileSizeLimit limit(c.limit);
        written = write_in_pieces(out, new_bytes, 4000);
        committed = written && out.commit();
      }
      EXPECT_FALSE(committed);
      EXPECT_EQ(written, c.limit > 500000) << "the buffer holds the last 256 KiB";
      EXPECT_EQ(out.status(), Status::FAILED);
      EXPECT_EQ(out.error_number(), EFBIG);
      EXPECT_FALSE(out.write("x", 1));
      EXPECT_FALSE(out.commit());
      EXPECT_EQ(out.error_number(), EFBIG) << "the first reason stays";
      EXPECT_EQ(read_bytes(target), old_bytes);
      EXPECT_EQ(folder.names(), std::vector<std::string>{"picture.422"});
    }
  }
}

// A name as long as a name may be still gets a hidden replacement beside it.
TEST(OutputFile, TheLongestNameStillGetsAHiddenReplacement) {
  Folder folder;
  const std::string target = folder.path(std::string(251, 'n') + ".422");
  write_bytes(target, pattern(10, 11));
  OutputFile out = OutputFile::open(target.c_str(), Staging::HIDDEN_NAME);
  ASSERT_EQ(out.status(), Status::OPEN) << g_strerror(out.error_number());
  ASSERT_TRUE(out.write("abc", 3));
  ASSERT_TRUE(out.commit()) << g_strerror(out.error_number());
  EXPECT_EQ(read_bytes(target), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(folder.names().size(), 1u);
}

}  // namespace
