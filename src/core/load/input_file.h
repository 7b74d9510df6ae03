// The input of one load: a regular file opened once by its name and from
// then on read only through that descriptor, by offset. Every reader of a
// load (both decoders, each parallel worker, the dialog's preview) reads
// the same opened file, so a name that is replaced or renamed while a load
// runs cannot mix two files into one picture, nor make a reader wait on a
// pipe that took the name's place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawyuv {

class InputFile {
 public:
  enum class Status {
    OPEN,             // a regular file, open for reading
    CANNOT_OPEN,      // the name cannot be opened or examined; see error_number()
    IS_FOLDER,        // a directory (error_number() is EISDIR)
    NOT_REGULAR,      // a pipe, socket or device: no picture file
  };

  // No file: CANNOT_OPEN with error number 0.
  InputFile() = default;

  // Opens `path` once with O_RDONLY | O_NONBLOCK | O_CLOEXEC (so that a pipe
  // without a writer cannot block the open), examines the descriptor with
  // fstat, closes it again unless it is a regular file, and clears
  // O_NONBLOCK on the file it keeps. A null path is CANNOT_OPEN with ENOENT.
  static InputFile open(const char *path);

  InputFile(InputFile &&other) noexcept;
  InputFile &operator=(InputFile &&other) noexcept;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  virtual ~InputFile();

  Status status() const { return status_; }
  bool is_open() const { return status_ == Status::OPEN; }
  // errno of the open or fstat that failed, EISDIR for a folder, else 0.
  int error_number() const { return error_number_; }

  // Bytes the file held when it was opened (fstat on the descriptor). Also
  // given for a pipe or device that fstat could examine (usually 0); -1 for
  // a name that could not be examined and for a folder, which holds no
  // picture bytes.
  int64_t size() const { return size_; }

  // Reads up to `bytes` bytes from `offset` into `buffer` with pread,
  // retrying interrupted and partial reads. Returns the count read, which
  // is less than `bytes` only where the file ends, or -1 with errno set.
  // Safe to call from several threads at once; never moves a file offset.
  // -1 with EBADF when no file is open.
  virtual int64_t read_at(void *buffer, size_t bytes, int64_t offset) const;

  // True when exactly `bytes` bytes were read from `offset`. On false,
  // *error_number is the errno of a failed read, 0 when the file ended.
  bool read_exactly(void *buffer, size_t bytes, int64_t offset, int *error_number) const;

 protected:
  // An open input whose bytes a subclass gives through read_at (readers
  // over memory in tests and fuzzers); `size` is what size() reports.
  explicit InputFile(int64_t size);

 private:
  void close_descriptor();

  int fd_ = -1;
  Status status_ = Status::CANNOT_OPEN;
  int error_number_ = 0;
  int64_t size_ = -1;
};

}  // namespace rawyuv
