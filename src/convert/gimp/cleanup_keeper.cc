/*
 * Forks a child that reads lines such as "+123" and "-123" from a pipe and keeps the set of groups
 * still running. Until start has succeeded, watch and forget do nothing.
 */
#include "convert/gimp/cleanup_keeper.h"

#include <initializer_list>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace rawyuv::convert {

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  // Going on after a failed removal: any other value would end the walk and leave the rest behind.
  return 0;
}

[[noreturn]] void keep(int fd, const std::string &scratch) {
  setsid();
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_IGN);
  const int null = open("/dev/null", O_RDWR);
  for (int std_fd = 0; std_fd <= 2; ++std_fd) dup2(null, std_fd);
  std::set<pid_t> groups;
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.size() > 1) {
      const pid_t group = static_cast<pid_t>(std::atol(line.c_str() + 1));
      if (line[0] == '+') groups.insert(group);
      else groups.erase(group);
    }
    line.clear();
  }
  // The program is gone: whatever it left running or lying about.
  for (pid_t group : groups) kill(-group, SIGKILL);
  // After the kills, so that the groups are not left running to fill the folder again.
  remove_scratch(scratch);
  _exit(0);
}

}  // namespace

void remove_scratch(const std::string &scratch) {
  // Depth first, as a folder can be removed only once it is empty.
  nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool CleanupKeeper::start(const std::string &scratch) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // With its own copy of the writing end open, the child would never see the pipe end.
    close(fds[1]);
    keep(fds[0], scratch);
  }
  close(fds[0]);
  fd_ = fds[1];
  return true;
}

void CleanupKeeper::send(char what, pid_t group) {
  if (fd_ < 0) return;
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%c%d\n", what, static_cast<int>(group));
  (void)!write(fd_, line, static_cast<size_t>(n));
}

void CleanupKeeper::watch(pid_t group) { send('+', group); }
void CleanupKeeper::forget(pid_t group) { send('-', group); }

}  // namespace rawyuv::convert
