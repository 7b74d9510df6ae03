/*
 * Takes names apart and puts them together as text; only absolute_path asks the system, through
 * getcwd and realpath. absolute_name resolves the folder with it and puts the last part back
 * untouched. shown_name is for display, and its result is not a path to open.
 */
#include "convert/files/path_names.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glib.h>

namespace rawyuv::convert {

namespace {

std::string lexical_normal(const std::string &absolute) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= absolute.size()) {
    size_t next = absolute.find('/', at);
    if (next == std::string::npos) next = absolute.size();
    const std::string part = absolute.substr(at, next - at);
    if (part == "..") {
      // At the root there is nothing to go up from, so "/../a" gives "/a". Empty parts and "."
      // vanish: "/a/.//b/../c" gives "/a/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string result;
  for (const std::string &p : parts) result += "/" + p;
  return result.empty() ? "/" : result;
}

}  // namespace

std::string absolute_path(const std::string &path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    absolute = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
  }
  absolute = lexical_normal(absolute);
  // The longest existing head, resolved; the rest as written.
  std::string head = absolute, tail;
  while (true) {
    char resolved[PATH_MAX];
    if (realpath(head.c_str(), resolved) != nullptr) {
      std::string result = resolved;
      // With /data/link pointing to /mnt/card and no folder "new" in it, /data/link/new/x.png
      // fails twice, leaving the tail "/new/x.png", and becomes /mnt/card/new/x.png. A resolved
      // "/" is dropped first, or the result would begin with "//".
      if (!tail.empty()) result = (result == "/" ? "" : result) + tail;
      return result;
    }
    if (head == "/") return absolute;
    const size_t slash = head.find_last_of('/');
    tail = head.substr(slash) + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

std::string absolute_name(const std::string &path) {
  const std::string name = base_name(path);
  // These have no last part that could stand as a name of its own.
  if (path.empty() || path.back() == '/' || name == "." || name == ".." || name == "/")
    return absolute_path(path);
  const std::string folder = absolute_path(folder_of(path));
  return (folder == "/" ? "" : folder) + "/" + name;
}

std::string folder_of(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string extension_of(const std::string &path) {
  const std::string name = base_name(path);
  const size_t dot = name.find_last_of('.');
  // The last dot counts, even a leading one: "a.tar.gz" gives "gz", ".png" gives "png" and "a."
  // gives "".
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string shown_name(const std::string &name) {
  bool plain = g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) plain = false;
  if (plain) return name;
  std::string quoted = "$'";
  for (unsigned char c : name) {
    if (c == '\'' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char octal[8];
      // Always three digits, so that a digit after the byte is not read as part of it: a tab
      // before "1" becomes \0111.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      quoted += octal;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "'";
}

}  // namespace rawyuv::convert
