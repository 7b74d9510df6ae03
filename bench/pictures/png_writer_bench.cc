// The PNG writer beside FFmpeg's PNG encoder, on frames like the
// converter's: a moving picture (smooth sky, a sun, buildings with lit
// windows) with mild sensor noise, sent through the 4:2:2 encoder and
// decoder of the core, 3840 x 2160 by default.
//
//   png_writer_bench [--frames N] [--rounds N] [--size WIDTHxHEIGHT] [--jobs N] [--levels]
//
// FFmpeg runs as `ffmpeg -i FRAME.ppm FRAME.png` at its defaults (zlib
// level 6, no filter), one process per file, up to --jobs (the cores) side
// by side. The writer writes the same pictures from memory into files in
// the same folder (no fsync, as FFmpeg), on one process: files side by
// side with one thread each, and one file at a time with all threads
// compressing its bands. Wall times are medians over the rounds, each
// ratio taken within a round; sizes are the files' bytes together.
// --levels adds one frame at each libdeflate level, on one thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "core/pixels/row_codec.h"
#include "core/save/byte_sink.h"
#include "pictures/picture_writer.h"
#include "pictures/png_writer.h"

using namespace rawyuv;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frame `index` of the moving picture.
RgbPicture picture_like_frame(int32_t width, int32_t height, int index) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  // The leading size_t{3} makes the whole product a size_t, so a large picture does not overflow
  // int. 3840 x 2160 needs 24,883,200 bytes.
  picture.rgb.resize(size_t{3} * width * height);
  // Seeded from the index, with generator and distribution local to the call: a frame comes out
  // the same whichever thread builds it, and frames can be built at the same time without a lock.
  std::mt19937 random(1234 + index);
  std::normal_distribution<double> noise(0.0, 1.2);
  const double t = index * 0.05;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double fx = double(x) / width, fy = double(y) / height;
      double c[3] = {60 + 120 * fy + 40 * std::sin(fx * 3 + t), 90 + 100 * fy * fx,
                     200 - 120 * fy};
      const double sun_x = 0.3 + 0.2 * std::sin(t), sun_y = 0.5;
      // The squared distance from the sun's centre, with the horizontal part weighted. The limit
      // 0.04 is a radius of 0.2 picture heights, or 0.2 / sqrt(3.16) = 0.1125 widths. At 3840 x
      // 2160 both are 432 pixels, so the disc is round; at other proportions it is an ellipse.
      const double d = (fx - sun_x) * (fx - sun_x) * 3.16 + (fy - sun_y) * (fy - sun_y);
      if (d < 0.04) {
        c[0] = 230 - 400 * d;
        c[1] = 180 - 1000 * d;
        c[2] = 40;
      }
      // The skyline repeats every 640 columns and moves 7 pixels to the left per frame. Columns 0
      // to 299 of each repeat are buildings. Their tops form a sawtooth, since bx % 97 lowers the
      // edge by 0 to 288 rows before it jumps back up.
      const int bx = (x + index * 7) % 640;
      if (fy > 0.6 && bx < 300 && y > height * 0.6 + (bx % 97) * 3) {
        c[0] = 70 + bx % 40;
        c[1] = 60;
        c[2] = 55;
        // The window grid is laid on x and y, not on bx, so it stays in place while the buildings
        // pass behind it: 16 lit columns of every 48 and 24 lit rows of every 48.
        if (fy > 0.75 && (x / 16) % 3 == 0 && (y / 24) % 2 == 0) {
          c[0] = 240;
          c[1] = 220;
          c[2] = 120;
        }
      }
      uint8_t *p = &picture.rgb[(size_t(y) * width + x) * 3];
      for (int k = 0; k < 3; ++k) {
        // Each channel draws its own noise. The clamp comes before the narrowing because a plain
        // cast would wrap, turning 256 into 0.
        const int v = static_cast<int>(std::lround(c[k] + noise(random)));
        p[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  // Through the file format, as a converted frame is.
  std::vector<uint8_t> raw(size_t{2} * width);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = &picture.rgb[size_t{3} * width * y];
    // The row is packed into the shared scratch buffer of two bytes per pixel and unpacked over
    // itself, so the picture keeps only what 4:2:2 can hold and needs no second copy.
    pack_row(raw.data(), row, width, 3, ByteOrder::UYVY);
    unpack_row(row, raw.data(), width, 3, ByteOrder::UYVY);
  }
  return picture;
}

// Owns its descriptor from construction to destruction. The constructor does not report a failed
// open; fd_ is then negative and the first write of any bytes returns false.
class FileSink : public ByteSink {
 public:
  explicit FileSink(const std::string &path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~FileSink() override {
    if (fd_ >= 0)
      close(fd_);
  }
  bool write(const void *data, size_t bytes) override {
    const auto *p = static_cast<const uint8_t *>(data);
    // write may accept fewer bytes than asked, so the rest is offered again until nothing is left.
    // A call with zero bytes succeeds without touching the file.
    while (bytes > 0) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n <= 0) {
        error_ = errno;
        return false;
      }
      p += n;
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }
  int error_number() const override { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

uint64_t file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Runs `count` jobs on up to `jobs` threads.
void side_by_side(int count, int jobs, const std::function<void(int)> &job) {
  // Threads draw the next index from this counter, so a slow job does not hold up the others. With
  // 20 jobs and a limit of 8, eight threads start and each index is handed out once. All threads
  // are joined before the return, so the job may capture the caller's locals by reference, but it
  // must bear being called from several threads.
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < std::min(jobs, count); ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < count; i = next++)
        job(i);
    });
  for (std::thread &thread : threads)
    thread.join();
}

// FFmpeg on each file, up to `jobs` processes at a time.
bool run_ffmpeg(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs,
                int jobs) {
  size_t started = 0;
  int running = 0;
  bool ok = true;
  // Fills the free slots, then waits for one child to end before starting another. The loop goes
  // on after the last start until the running children are collected too. Inputs and outputs are
  // paired by index.
  while (started < inputs.size() || running > 0) {
    while (running < jobs && started < inputs.size()) {
      const pid_t pid = fork();
      if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
               inputs[started].c_str(), outputs[started].c_str(), static_cast<char *>(nullptr));
        // Reached only when ffmpeg could not be started. _exit leaves the stdio buffers copied
        // from the parent unflushed, so pending output is not printed twice, and the parent sees
        // 127 as a failure.
        _exit(127);
      }
      if (pid < 0)
        return false;
      ++started;
      ++running;
    }
    int status = 0;
    if (wait(&status) > 0) {
      --running;
      // One failed child makes the result false for good, yet the remaining files are still
      // encoded.
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  return ok;
}

// The sink is closed on return, so a caller's timing includes opening, compressing, writing and
// closing the file.
bool write_ours(const RgbPicture &picture, const std::string &path, int level, int threads) {
  FileSink sink(path);
  WriteOptions options;
  options.png_compression = level;
  options.threads = threads;
  Reason why{};
  if (write_picture(sink, PictureFormat::PNG, picture, options, path.c_str(), &why))
    return true;
  std::fprintf(stderr, "png_writer_bench: %s\n", why.message.c_str());
  return false;
}

// Takes a copy, so sorting leaves the caller's rounds in order. The list must not be empty. Five
// values give the third smallest, four give the mean of the second and third.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One row of the result table. Both lists gain one entry per counted round. The median ratio is
// not the quotient of the median times: 1, 2, 6 s against 2, 8, 6 s gives ratios 0.5, 0.25, 1 and
// a median of 0.5, while the medians give 2 / 6.
struct Figure {
  explicit Figure(const char *figure_name) : name(figure_name) {}
  const char *name;
  std::vector<double> seconds;
  std::vector<double> ratios;  // to FFmpeg's time in the same round
  uint64_t bytes = 0;
};

}  // namespace

int main(int argc, char **argv) {
  int frames = 20, rounds = 5, width = 3840, height = 2160;
  // hardware_concurrency may return 0 when the number is unknown; the range check below then ends
  // the program unless --jobs is given.
  int jobs = static_cast<int>(std::thread::hardware_concurrency());
  bool levels = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc)
      frames = std::atoi(argv[++i]);
    else if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--jobs" && i + 1 < argc)
      jobs = std::atoi(argv[++i]);
    else if (arg == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2)
      continue;
    else if (arg == "--levels")
      levels = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--frames N] [--rounds N] [--size WxH] [--jobs N] [--levels]\n",
                   argv[0]);
      return 2;
    }
  }
  // atoi turns text that is no number into 0, which is refused here too. At least one round also
  // means that median never gets an empty list.
  if (frames < 1 || rounds < 1 || jobs < 1 || width < 1 || height < 1)
    return 2;

  gchar *folder = g_dir_make_tmp("png-writer-bench-XXXXXX", nullptr);
  if (folder == nullptr)
    return 1;
  const std::string dir = folder;
  g_free(folder);

  std::printf("PNG writer against FFmpeg: %d frames of %d x %d, %d jobs, %d rounds\n", frames,
              width, height, jobs, rounds);
  // Sized before the threads start, so each one fills its own element and the vector never
  // reallocates under them.
  std::vector<RgbPicture> pictures(frames);
  side_by_side(frames, jobs, [&](int i) { pictures[i] = picture_like_frame(width, height, i); });
  std::vector<std::string> ppms, ffmpeg_pngs, our_pngs;
  for (int i = 0; i < frames; ++i) {
    const std::string stem = dir + "/frame-" + std::to_string(i);
    ppms.push_back(stem + ".ppm");
    ffmpeg_pngs.push_back(stem + ".ffmpeg.png");
    our_pngs.push_back(stem + ".png");
    // Closed at the end of each pass, before FFmpeg reads the file. Only FFmpeg uses the PPM
    // files; the writer takes its pictures from memory.
    FileSink sink(ppms.back());
    Reason why{};
    if (!write_picture(sink, PictureFormat::PPM, pictures[i], WriteOptions{}, "ppm", &why))
      return 1;
  }

  // One frame and all frames, each ours beside FFmpeg's in the same round.
  Figure ffmpeg_one{"FFmpeg, 1 frame"}, ours_one{"writer, 1 frame, 1 thread"},
      ours_one_all{"writer, 1 frame, all threads"};
  Figure ffmpeg_all{"FFmpeg, all frames side by side"},
      ours_files{"writer, frames side by side, 1 thread each"},
      ours_bands{"writer, one frame at a time, all threads"};
  bool ok = true;
  // With 5 rounds the body runs 6 times. After a failure the ok && tests skip the steps they
  // guard, and no times are recorded from then on.
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
    Clock::time_point start = Clock::now();
    ok = ok && run_ffmpeg({ppms[0]}, {ffmpeg_pngs[0]}, 1);
    const double ffmpeg_one_s = seconds_since(start);
    start = Clock::now();
    ok = ok && write_ours(pictures[0], our_pngs[0], -1, 1);
    const double ours_one_s = seconds_since(start);
    start = Clock::now();
    ok = ok && write_ours(pictures[0], our_pngs[0], -1, jobs);
    const double ours_one_all_s = seconds_since(start);

    start = Clock::now();
    ok = ok && run_ffmpeg(ppms, ffmpeg_pngs, jobs);
    const double ffmpeg_all_s = seconds_since(start);
    // Atomic because several threads may clear it at once.
    std::atomic<bool> all_ok{true};
    start = Clock::now();
    side_by_side(frames, jobs, [&](int i) {
      if (!write_ours(pictures[i], our_pngs[i], -1, 1))
        all_ok = false;
    });
    const double ours_files_s = seconds_since(start);
    start = Clock::now();
    for (int i = 0; i < frames; ++i)
      if (!write_ours(pictures[i], our_pngs[i], -1, jobs))
        all_ok = false;
    const double ours_bands_s = seconds_since(start);
    ok = ok && all_ok;
    if (!ok || round == 0)
      continue;
    auto add = [](Figure &f, double s, double peer) {
      f.seconds.push_back(s);
      f.ratios.push_back(s / peer);
    };
    // FFmpeg is its own peer, so its ratio is 1 in each round.
    add(ffmpeg_one, ffmpeg_one_s, ffmpeg_one_s);
    add(ours_one, ours_one_s, ffmpeg_one_s);
    add(ours_one_all, ours_one_all_s, ffmpeg_one_s);
    add(ffmpeg_all, ffmpeg_all_s, ffmpeg_all_s);
    add(ours_files, ours_files_s, ffmpeg_all_s);
    add(ours_bands, ours_bands_s, ffmpeg_all_s);
  }
  if (!ok) {
    std::fprintf(stderr, "png_writer_bench: a run failed\n");
    return 1;
  }
  // Sizes are read before the --levels runs, which overwrite our_pngs[0]. The writer's runs share
  // one set of names, so these are the files of the last round's one-at-a-time pass.
  ffmpeg_one.bytes = file_size(ffmpeg_pngs[0]);
  ours_one.bytes = ours_one_all.bytes = file_size(our_pngs[0]);
  for (int i = 0; i < frames; ++i) {
    ffmpeg_all.bytes += file_size(ffmpeg_pngs[i]);
    ours_files.bytes += file_size(our_pngs[i]);
  }
  ours_bands.bytes = ours_files.bytes;

  std::printf("\n%-44s %10s %12s %14s %12s\n", "", "wall s", "/ FFmpeg", "bytes", "/ FFmpeg");
  for (const Figure *f : {&ffmpeg_one, &ours_one, &ours_one_all, &ffmpeg_all, &ours_files,
                          &ours_bands}) {
    // Single-frame rows are set against FFmpeg's single frame, the others against its full set, so
    // both byte counts cover the same pictures.
    const Figure &peer = f == &ffmpeg_one || f == &ours_one || f == &ours_one_all ? ffmpeg_one
                                                                                    : ffmpeg_all;
    std::printf("%-44s %10.3f %12.3f %14llu %12.3f\n", f->name, median(f->seconds),
                median(f->ratios), static_cast<unsigned long long>(f->bytes),
                double(f->bytes) / double(peer.bytes));
  }

  if (levels) {
    std::printf("\nOne frame at each level, one thread (FFmpeg: %llu bytes, %.3f s)\n",
                static_cast<unsigned long long>(ffmpeg_one.bytes), median(ffmpeg_one.seconds));
    std::printf("%-8s %10s %14s %12s\n", "level", "s", "bytes", "/ FFmpeg");
    for (int level = 0; level <= 9; ++level) {
      std::vector<double> times;
      // No warm-up round here: each of the rounds counts. Every run overwrites the same file, and
      // its size is read after the last one.
      for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        if (!write_ours(pictures[0], our_pngs[0], level, 1))
          return 1;
        times.push_back(seconds_since(start));
      }
      const uint64_t bytes = file_size(our_pngs[0]);
      std::printf("%-8d %10.3f %14llu %12.3f%s\n", level, median(times),
                  static_cast<unsigned long long>(bytes), double(bytes) / ffmpeg_one.bytes,
                  level == PNG_DEFAULT_LEVEL ? "   (default)" : "");
    }
  }

  // The files go first because g_rmdir removes only an empty folder.
  for (int i = 0; i < frames; ++i) {
    g_unlink(ppms[i].c_str());
    g_unlink(ffmpeg_pngs[i].c_str());
    g_unlink(our_pngs[i].c_str());
  }
  g_rmdir(dir.c_str());
  return 0;
}
