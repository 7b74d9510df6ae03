#include "convert/stream/y4m_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/files/output_opening.h"
#include "convert/run/stop_signals.h"
#include "convert/run/stoppable_sink.h"
#include "convert/stream/fd_sink.h"
#include "core/load/input_file.h"
#include "core/save/output_file.h"
#include "core/save/save_picture.h"
#include "pictures/y4m_stream.h"

namespace rawyuv::convert {

namespace {

// The least a band of a frame's read is: smaller ones cost more to start
// than they save.
constexpr size_t BAND_READ_MIN = size_t{1} << 20;

// Reads `size` bytes from the start of `file` in bands side by side, one a
// thread: one thread alone copies from the page cache at half the speed
// the stream is split at. 0 when all came, -1 when the file ended first,
// else the errno of the read that failed.
int read_in_bands(const InputFile &file, uint8_t *to, size_t size, int threads) {
  const size_t bands = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(threads), size / BAND_READ_MIN));
  const size_t band = (size + bands - 1) / bands;
  auto read_band = [&](size_t b) {
    const size_t at = b * band, bytes = std::min(band, size - at);
    int error_number = 0;
    return file.read_exactly(to + at, bytes, static_cast<int64_t>(at), &error_number) ? 0
           : error_number == 0                                                       ? -1
                                                                                     : error_number;
  };
  std::vector<std::future<int>> others;
  for (size_t b = 1; b < bands; ++b) {
    try {
      others.push_back(std::async(std::launch::async, read_band, b));
    } catch (const std::system_error &) {
      others.push_back(std::async(std::launch::deferred, read_band, b));
    }
  }
  int outcome = read_band(0);
  for (std::future<int> &other : others) {
    const int got = other.get();
    if (outcome == 0) outcome = got;
  }
  return outcome;
}

// One frame's raw bytes, read by the one descriptor its size is checked
// on, as every load reads: a file cut short after its size was checked (a
// card pulled, another program rewriting it) ends the stream with its
// reason, where the pages of a mapping would be SIGBUS. A helper thread
// reads the frame after the one being written into the buffer of the
// frame written before it; the buffer is not zeroed, its pages come in as
// the read fills them.
class FrameBytes {
 public:
  FrameBytes() = default;
  FrameBytes(const Job &job, const Geometry &g, int threads, FrameBytes reused)
      : bytes_(std::move(reused.bytes_)), capacity_(reused.capacity_) {
    const size_t size = static_cast<size_t>(picture_bytes(g));
    const InputFile file = InputFile::open(job.input.c_str());
    if (!file.is_open()) {
      failure_ = "cannot be opened any more";
      return;
    }
    if (file.size() < static_cast<int64_t>(size)) {
      failure_ = "the file ended before the picture";
      return;
    }
    if (capacity_ < size) {
      bytes_.reset(new (std::nothrow) uint8_t[size]);
      capacity_ = bytes_ ? size : 0;
      if (!bytes_) {
        failure_ = "not enough memory for a frame of " + std::to_string(size) + " bytes";
        return;
      }
    }
    const int error_number = read_in_bands(file, bytes_.get(), size, threads);
    if (error_number != 0)
      failure_ = error_number < 0 ? std::string("the file ended before the picture")
                                  : std::string("cannot be read: ") + std::strerror(error_number);
  }
  const uint8_t *bytes() const { return bytes_.get(); }
  const std::string &failure() const { return failure_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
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

// The frames of the stream in order, each with its geometry.
struct Frames {
  std::vector<const Job *> jobs;
  std::vector<Geometry> geometries;
  int refused = 0;  // inputs whose geometry was refused (reported)
};

// Every frame's geometry, before anything is written; each refusal is reported.
Frames checked_frames(const BatchPlan &plan, const DecodeSettings &settings, BatchProgress &progress) {
  Frames frames;
  for (const Job &job : plan.jobs) {
    const InputFile file = InputFile::open(job.input.c_str());
    const FileGeometry fg = file_geometry(file, settings, job.shown_input.c_str());
    if (!fg.refusal.empty()) {
      progress.failed(job.shown_input, fg.refusal);
      ++frames.refused;
      continue;
    }
    frames.geometries.push_back(fg.geometry);
    frames.jobs.push_back(&job);
  }
  return frames;
}

// 0 when the frames make one stream, else the exit status with the reason printed.
int stream_refusal(const Frames &frames, const BatchPlan &plan) {
  for (size_t k = 1; k < frames.jobs.size(); ++k) {
    const Geometry &a = frames.geometries[0], &b = frames.geometries[k];
    if (a != b) {
      std::fprintf(stderr,
                   "yuv422-convert: one stream holds frames of one geometry: %s is %s, %s is %s; "
                   "nothing written (give --width and --height for files of one size)\n",
                   shown_name(frames.jobs[0]->shown_input).c_str(), frame_geometry_text(a).c_str(),
                   shown_name(frames.jobs[k]->shown_input).c_str(), frame_geometry_text(b).c_str());
      return 2;
    }
  }
  // A stream with a frame left out would be another video.
  if (frames.refused > 0 || plan.refused > 0 || frames.jobs.empty()) {
    std::fprintf(stderr, "yuv422-convert: no stream written: %d of %zu frames refused\n",
                 frames.refused + plan.refused, plan.jobs.size() + static_cast<size_t>(plan.refused));
    return 1;
  }
  return 0;
}

// Opens the stream's file into `file`: 0 when open, else the exit status
// with the reason printed.
int open_stream_file(const BatchPlan &plan, const Options &options, OutputFile &file) {
  for (const Job &job : plan.jobs) {
    if (job.input == absolute_path(options.y4m_path)) {
      std::fprintf(stderr, "yuv422-convert: the stream %s is one of the inputs; nothing written\n",
                   shown_name(options.y4m_path).c_str());
      return 2;
    }
  }
  file = open_output(options.y4m_path, true);
  if (std::optional<Reason> refusal = output_refusal(file, options.y4m_path.c_str())) {
    std::fprintf(stderr, "yuv422-convert: %s\n", refusal->message.c_str());
    return 1;
  }
  return 0;
}

// Says why the stream could not be written, unless a stop ended it; the exit status.
int write_failed(const Reason &reason) {
  if (!stop_requested()) std::fprintf(stderr, "yuv422-convert: %s\n", reason.message.c_str());
  return 1;
}

// Writes every frame after the header: 0 when all are written, else the
// exit status with the reason told.
int write_frames(Y4mStream &stream, const Frames &frames, const DecodeSettings &settings,
                 const std::string &shown_stream, BatchProgress &progress) {
  // The helper reads frame k into the buffer of the one written before it,
  // so that this thread only splits and writes.
  auto read_frame = [&](size_t k, FrameBytes written) {
    return FrameBytes(*frames.jobs[k], frames.geometries[k], settings.processors, std::move(written));
  };
  std::future<FrameBytes> ahead = std::async(std::launch::async, read_frame, 0, FrameBytes());
  FrameBytes frame;
  Reason why;
  for (size_t k = 0; k < frames.jobs.size(); ++k) {
    progress.started();
    frame = ahead.get();
    if (!frame.failure().empty()) {
      // A stream with a frame left out would be another video: it ends here.
      progress.failed(frames.jobs[k]->shown_input, frame.failure() + "; the stream ends before it");
      return 1;
    }
    if (!stream.write_frame(frame.bytes(), frames.geometries[k], settings.order, &why)) return write_failed(why);
    if (k + 1 < frames.jobs.size())
      ahead = std::async(std::launch::async, read_frame, k + 1, std::move(frame));
    progress.done(frames.jobs[k]->shown_input, shown_stream);
    progress.draw();
  }
  return 0;
}

}  // namespace

int run_y4m(const BatchPlan &plan, const Options &options, const DecodeSettings &settings,
            BatchProgress &progress) {
  const Frames frames = checked_frames(plan, settings, progress);
  if (const int status = stream_refusal(frames, plan)) return status;

  const bool to_stdout = options.y4m_path == "-";
  if (to_stdout && stdout_is_input(plan)) {
    std::fprintf(stderr, "yuv422-convert: standard output is one of the inputs; nothing written\n");
    return 2;
  }
  FdSink stdout_sink(STDOUT_FILENO);
  OutputFile file;
  if (!to_stdout) {
    if (const int status = open_stream_file(plan, options, file)) return status;
  }
  ByteSink &target = to_stdout ? static_cast<ByteSink &>(stdout_sink) : static_cast<ByteSink &>(file);
  StoppableSink out(target);
  Y4mStream stream(out, options.fps, settings.processors);
  const std::string shown_stream = to_stdout ? "standard output" : options.y4m_path;
  Reason why;
  if (!stream.write_header(frames.geometries[0], &why)) return write_failed(why);
  if (const int status = write_frames(stream, frames, settings, shown_stream, progress)) return status;
  if (to_stdout ? !stdout_sink.flush() : !file.commit()) {
    const int number = to_stdout ? stdout_sink.error_number() : file.error_number();
    return write_failed(Reason{G_FILE_ERROR_FAILED, "Could not write '" + shown_stream + "': " +
                                                        std::strerror(number)});
  }
  return 0;
}

}  // namespace rawyuv::convert
