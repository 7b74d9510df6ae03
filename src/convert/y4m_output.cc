#include "convert/y4m_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <utility>
#include <vector>

#include "convert/fd_sink.h"
#include "convert/stop_signals.h"
#include "convert/stoppable_sink.h"
#include "core/load/input_file.h"
#include "core/save/output_file.h"
#include "core/save/save_picture.h"
#include "pictures/y4m_stream.h"

namespace {

// One frame's raw bytes, mapped from its file rather than read: reading
// would copy every byte once more than the split itself touches them. A
// helper thread maps the frame after the one being written; the page
// cache's pages come in as the split's threads first touch them, each in
// its own band, side by side (mapping them all up front, MAP_POPULATE,
// took one thread longer than the whole split).
class MappedFrame {
 public:
  MappedFrame() = default;
  MappedFrame(const Job &job, const Geometry &g) : size_(static_cast<size_t>(picture_bytes(g))) {
    const InputFile file = InputFile::open(job.input.c_str());
    if (!file.is_open()) {
      failure_ = "cannot be opened any more";
      return;
    }
    if (file.size() < static_cast<int64_t>(size_)) {
      failure_ = "the file ended before the picture";
      return;
    }
    // InputFile keeps its descriptor to itself: the name is opened once more.
    const int fd = open(job.input.c_str(), O_RDONLY | O_CLOEXEC);
    void *at = fd < 0 ? MAP_FAILED : mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (fd >= 0) close(fd);
    if (at == MAP_FAILED) {
      failure_ = std::string("cannot be read: ") + std::strerror(errno);
      return;
    }
    bytes_ = static_cast<const uint8_t *>(at);
  }
  MappedFrame(MappedFrame &&other) noexcept { *this = std::move(other); }
  MappedFrame &operator=(MappedFrame &&other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    std::swap(failure_, other.failure_);
    return *this;
  }
  MappedFrame(const MappedFrame &) = delete;
  MappedFrame &operator=(const MappedFrame &) = delete;
  ~MappedFrame() {
    if (bytes_ != nullptr) munmap(const_cast<uint8_t *>(bytes_), size_);
  }
  const uint8_t *bytes() const { return bytes_; }
  const std::string &failure() const { return failure_; }

 private:
  const uint8_t *bytes_ = nullptr;
  size_t size_ = 0;
  std::string failure_;
};

bool stdout_is_input(const BatchPlan &plan) {
  struct stat out;
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  for (const Job &job : plan.jobs) {
    struct stat in;
    if (stat(job.input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
  }
  return false;
}

}  // namespace

int run_y4m(const BatchPlan &plan, const Options &options, const DecodeSettings &settings,
            Progress &progress) {
  // Every frame's geometry, before anything is written.
  std::vector<Geometry> geometries;
  std::vector<const Job *> frames;
  int refused = 0;
  for (const Job &job : plan.jobs) {
    const InputFile file = InputFile::open(job.input.c_str());
    const FileGeometry fg = file_geometry(file, settings, job.shown_input.c_str());
    if (!fg.refusal.empty()) {
      progress.failed(job.shown_input, fg.refusal);
      ++refused;
      continue;
    }
    geometries.push_back(fg.geometry);
    frames.push_back(&job);
  }
  for (size_t k = 1; k < frames.size(); ++k) {
    const Geometry &a = geometries[0], &b = geometries[k];
    if (a != b) {
      std::fprintf(stderr,
                   "yuv422-convert: one stream holds frames of one geometry: %s is %s, %s is %s; "
                   "nothing written (give --width and --height for files of one size)\n",
                   shown_name(frames[0]->shown_input).c_str(), frame_geometry_text(a).c_str(),
                   shown_name(frames[k]->shown_input).c_str(), frame_geometry_text(b).c_str());
      return 2;
    }
  }
  // A stream with a frame left out would be another video.
  if (refused > 0 || plan.refused > 0 || frames.empty()) {
    std::fprintf(stderr, "yuv422-convert: no stream written: %d of %zu frames refused\n",
                 refused + plan.refused, plan.jobs.size() + static_cast<size_t>(plan.refused));
    return 1;
  }

  const bool to_stdout = options.y4m_path == "-";
  if (to_stdout && stdout_is_input(plan)) {
    std::fprintf(stderr, "yuv422-convert: standard output is one of the inputs; nothing written\n");
    return 2;
  }
  FdSink stdout_sink(STDOUT_FILENO);
  OutputFile file;
  if (!to_stdout) {
    for (const Job &job : plan.jobs) {
      if (job.input == absolute_path(options.y4m_path)) {
        std::fprintf(stderr, "yuv422-convert: the stream %s is one of the inputs; nothing written\n",
                     shown_name(options.y4m_path).c_str());
        return 2;
      }
    }
    file = OutputFile::open(options.y4m_path.c_str());
    if (std::optional<Reason> refusal = output_refusal(file, options.y4m_path.c_str())) {
      std::fprintf(stderr, "yuv422-convert: %s\n", refusal->message.c_str());
      return 1;
    }
  }
  ByteSink &target = to_stdout ? static_cast<ByteSink &>(stdout_sink) : static_cast<ByteSink &>(file);
  StoppableSink out(target);
  Y4mStream stream(out, options.fps, settings.processors);
  const std::string shown_stream = to_stdout ? "standard output" : options.y4m_path;
  Reason why;
  auto write_failed = [&](const Reason &reason) {
    if (!stop_requested()) std::fprintf(stderr, "yuv422-convert: %s\n", reason.message.c_str());
    return 1;
  };
  if (!stream.write_header(geometries[0], &why)) return write_failed(why);

  // The helper maps frame k and unmaps the one written before it, so that
  // this thread only splits and writes.
  auto map_frame = [&](size_t k, MappedFrame written) {
    MappedFrame gone = std::move(written);
    return MappedFrame(*frames[k], geometries[k]);
  };
  std::future<MappedFrame> ahead = std::async(std::launch::async, map_frame, 0, MappedFrame());
  MappedFrame frame;
  for (size_t k = 0; k < frames.size(); ++k) {
    progress.started();
    frame = ahead.get();
    if (!frame.failure().empty()) {
      // A stream with a frame left out would be another video: it ends here.
      progress.failed(frames[k]->shown_input, frame.failure() + "; the stream ends before it");
      return 1;
    }
    if (!stream.write_frame(frame.bytes(), geometries[k], settings.order, &why)) return write_failed(why);
    if (k + 1 < frames.size()) ahead = std::async(std::launch::async, map_frame, k + 1, std::move(frame));
    progress.done(frames[k]->shown_input, shown_stream);
    progress.draw();
  }
  if (to_stdout ? !stdout_sink.flush() : !file.commit()) {
    const int number = to_stdout ? stdout_sink.error_number() : file.error_number();
    return write_failed(Reason{G_FILE_ERROR_FAILED, "Could not write '" + shown_stream + "': " +
                                                        std::strerror(number)});
  }
  return 0;
}
