// Inputs for the readers of a load: real files in a folder of the test's
// own, and inputs whose bytes come from memory or a function, which log
// every read and may be larger than memory.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/load/input_file.h"

using namespace rawyuv;

namespace rawyuv_test {

// A folder of its own for the files of one test, removed afterwards with
// whatever the test left in it.
class TempFiles {
 public:
  TempFiles() {
    char *dir = g_dir_make_tmp("rawyuv-unit-XXXXXX", nullptr);
    if (dir == nullptr)
      ADD_FAILURE() << "cannot make a temporary folder";
    else
      dir_ = dir;
    g_free(dir);
  }
  ~TempFiles() {
    if (dir_.empty())
      return;
    GDir *dir = g_dir_open(dir_.c_str(), 0, nullptr);
    for (const gchar *name; dir != nullptr && (name = g_dir_read_name(dir)) != nullptr;) {
      const std::string path = dir_ + "/" + name;
      if (remove(path.c_str()) != 0)
        rmdir(path.c_str());
    }
    if (dir != nullptr)
      g_dir_close(dir);
    rmdir(dir_.c_str());
  }
  TempFiles(const TempFiles &) = delete;
  TempFiles &operator=(const TempFiles &) = delete;

  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    const std::string p = path(name);
    FILE *f = fopen(p.c_str(), "wb");
    if (f == nullptr || (!bytes.empty() && fwrite(bytes.data(), bytes.size(), 1, f) != 1))
      ADD_FAILURE() << "cannot write " << p;
    if (f != nullptr)
      fclose(f);
    return p;
  }
  std::string missing() const { return path("no-such-file.422"); }

 private:
  std::string dir_;
};

// An open input whose byte at each offset a function gives, up to `size`;
// reads log their offset and length (from any thread).
class FunctionInput : public InputFile {
 public:
  FunctionInput(int64_t size, std::function<uint8_t(int64_t)> byte_at)
      : InputFile(size), end_(size), byte_at_(std::move(byte_at)) {}

  int64_t read_at(void *buffer, size_t bytes, int64_t offset) const override {
    const int64_t n =
        std::min<int64_t>(int64_t(bytes), std::max<int64_t>(0, end_ - offset));
    auto *out = static_cast<uint8_t *>(buffer);
    for (int64_t i = 0; i < n; ++i)
      out[i] = byte_at_(offset + i);
    std::lock_guard<std::mutex> lock(mutex_);
    reads_.emplace_back(offset, size_t(n));
    return n;
  }

  // Offset and length of every read, in the order they came.
  std::vector<std::pair<int64_t, size_t>> reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

 protected:
  // Bytes end at `end` while size() reports `size`: a file that changed
  // after it was examined.
  FunctionInput(int64_t size, int64_t end, std::function<uint8_t(int64_t)> byte_at)
      : InputFile(size), end_(end), byte_at_(std::move(byte_at)) {}

 private:
  int64_t end_;
  std::function<uint8_t(int64_t)> byte_at_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<int64_t, size_t>> reads_;
};

// An open input over bytes in memory. With `claimed_size`, size() reports
// that instead of the number of bytes there are.
class MemoryInput : public FunctionInput {
 public:
  explicit MemoryInput(const std::vector<uint8_t> &bytes)
      : MemoryInput(int64_t(bytes.size()), bytes) {}
  MemoryInput(int64_t claimed_size, std::vector<uint8_t> bytes)
      : FunctionInput(claimed_size, int64_t(bytes.size()),
                      [this](int64_t p) { return bytes_[size_t(p)]; }),
        bytes_(std::move(bytes)) {}

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace rawyuv_test
