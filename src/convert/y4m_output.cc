#include "convert/y4m_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstring>
#include <future>
#include <vector>

#include "convert/fd_sink.h"
#include "convert/stop_signals.h"
#include "convert/stoppable_sink.h"
#include "core/load/input_file.h"
#include "core/save/output_file.h"
#include "core/save/save_picture.h"
#include "pictures/y4m_stream.h"

namespace {

std::string geometry_text(const Geometry &g) {
  std::string text = std::to_string(picture_width(g)) + " x " + std::to_string(picture_height(g));
  if (g.across != 1 || g.down != 1)
    text += " (" + std::to_string(g.across) + " x " + std::to_string(g.down) + " sub-images of " +
            std::to_string(g.width) + " x " + std::to_string(g.height) + ")";
  return text;
}

// The bytes one frame takes in the stream ("FRAME\n" and its planes),
// made apart from the stream by a Y4mStream of its own over memory, so
// that several frames are made side by side and written in order.
class MemorySink : public ByteSink {
 public:
  bool write(const void *data, size_t bytes) override {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + bytes);
    return true;
  }
  int error_number() const override { return 0; }
  std::vector<uint8_t> bytes_;
};

struct Frame {
  std::vector<uint8_t> bytes;  // "FRAME\n" and the planes
  std::string failure;
};

Frame make_frame(const Job &job, const Geometry &g, ByteOrder order, int32_t fps) {
  Frame frame;
  const InputFile file = InputFile::open(job.input.c_str());
  const size_t size = static_cast<size_t>(picture_bytes(g));
  if (!file.is_open() || file.size() < static_cast<int64_t>(size)) {
    frame.failure = file.is_open() ? "the file ended before the picture" : "cannot be opened any more";
    return frame;
  }
  std::vector<uint8_t> raw(size);
  int error_number = 0;
  if (!file.read_exactly(raw.data(), size, 0, &error_number)) {
    frame.failure = error_number ? std::string("cannot be read: ") + std::strerror(error_number)
                                 : std::string("the file ended before the picture");
    return frame;
  }
  MemorySink memory;
  memory.bytes_.reserve(size + 64 + size / 2);
  Y4mStream stream(memory, fps);
  Reason why;
  if (!stream.write_header(g, &why) || !stream.write_frame(raw.data(), g, order, &why)) {
    frame.failure = why.message;
    return frame;
  }
  // Only the frame: the header line is the stream's, written once.
  const auto end_of_header = std::find(memory.bytes_.begin(), memory.bytes_.end(), '\n');
  memory.bytes_.erase(memory.bytes_.begin(), end_of_header + 1);
  frame.bytes = std::move(memory.bytes_);
  return frame;
}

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
    if (picture_width(a) != picture_width(b) || picture_height(a) != picture_height(b) || a != b) {
      std::fprintf(stderr,
                   "yuv422-convert: one stream holds frames of one geometry: %s is %s, %s is %s; "
                   "nothing written (give --width and --height for files of one size)\n",
                   shown_name(frames[0]->shown_input).c_str(), geometry_text(a).c_str(),
                   shown_name(frames[k]->shown_input).c_str(), geometry_text(b).c_str());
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
  Y4mStream stream(out, options.fps);
  const std::string shown_stream = to_stdout ? "standard output" : options.y4m_path;
  Reason why;
  auto write_failed = [&](const Reason &reason) {
    if (!stop_requested()) std::fprintf(stderr, "yuv422-convert: %s\n", reason.message.c_str());
    return 1;
  };
  if (!stream.write_header(geometries[0], &why)) return write_failed(why);

  // Frames made side by side, `ahead` at most (each holds a frame's
  // bytes twice), and written in the order given.
  const size_t ahead = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(settings.processors), 8));
  std::deque<std::future<Frame>> making;
  size_t next = 0;
  auto make_more = [&] {
    while (next < frames.size() && making.size() < ahead) {
      making.push_back(std::async(std::launch::async, make_frame, *frames[next], geometries[next],
                                  settings.order, options.fps));
      ++next;
    }
  };
  auto drain = [&] {
    for (std::future<Frame> &f : making) f.wait();
  };
  for (size_t k = 0; k < frames.size(); ++k) {
    make_more();
    progress.started();
    Frame frame = making.front().get();
    making.pop_front();
    if (!frame.failure.empty()) {
      // A stream with a frame left out would be another video: it ends here.
      progress.failed(frames[k]->shown_input, frame.failure + "; the stream ends before it");
      drain();
      return 1;
    }
    if (!out.write(frame.bytes.data(), frame.bytes.size())) {
      drain();
      return write_failed(Reason{G_FILE_ERROR_FAILED, "Could not write '" + shown_stream + "': " +
                                                          std::strerror(out.error_number())});
    }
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
