#include "convert/y4m_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

struct Frame {
  std::vector<uint8_t> bytes;
  std::string failure;
};

Frame read_frame(const Job &job, const Geometry &g) {
  Frame frame;
  const InputFile file = InputFile::open(job.input.c_str());
  if (!file.is_open()) {
    frame.failure = "cannot be opened any more";
    return frame;
  }
  frame.bytes.resize(static_cast<size_t>(picture_bytes(g)));
  int error_number = 0;
  if (!file.read_exactly(frame.bytes.data(), frame.bytes.size(), 0, &error_number))
    frame.failure = error_number ? std::string("cannot be read: ") + std::strerror(error_number)
                                 : std::string("the file ended before the picture");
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
  if (frames.empty()) {
    std::fprintf(stderr, "yuv422-convert: no frame to stream\n");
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

  std::future<Frame> ahead = std::async(std::launch::async, read_frame, *frames[0], geometries[0]);
  for (size_t k = 0; k < frames.size(); ++k) {
    progress.started();
    Frame frame = ahead.get();
    if (k + 1 < frames.size())
      ahead = std::async(std::launch::async, read_frame, *frames[k + 1], geometries[k + 1]);
    if (!frame.failure.empty()) {
      // A stream with a frame left out would be another video: it ends here.
      progress.failed(frames[k]->shown_input, frame.failure + "; the stream ends before it");
      if (k + 1 < frames.size()) ahead.wait();
      return 1;
    }
    if (!stream.write_frame(frame.bytes.data(), geometries[k], settings.order, &why)) {
      if (k + 1 < frames.size()) ahead.wait();
      return write_failed(why);
    }
    progress.done(frames[k]->shown_input, shown_stream);
    progress.draw();
  }
  if (to_stdout ? !stdout_sink.flush() : !file.commit()) {
    const int number = to_stdout ? stdout_sink.error_number() : file.error_number();
    return write_failed(Reason{G_FILE_ERROR_FAILED, "Could not write '" + shown_stream + "': " +
                                                        std::strerror(number)});
  }
  return refused > 0 ? 1 : 0;
}
