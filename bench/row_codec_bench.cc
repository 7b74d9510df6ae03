// Throughput of the row codec against memcpy, libyuv and swscale.
//
//   row_codec_bench [--min-time SECONDS] [--size WIDTHxHEIGHT]...
//
// For a 3840 x 2160 frame and a 1920 x 64 band (small enough for L2), or
// the sizes given, every candidate converts the whole picture on one
// thread, row by row as the decoders do. Each figure is the best of
// repeated runs after a warm-up, the candidates taking turns, counted in
// bytes of 4:2:2 data per second (read when decoding, written when
// encoding) and milliseconds per picture. libyuv writes 4-byte ARGB,
// swscale and unpack_row 3-byte RGB. Besides the table, each
// figure is one line for scripts:
//
//   RESULT <width>x<height> <name> <bytes_per_s> <ms_per_frame>
//
// and one line names the kernels unpack_row and pack_row use:
//
//   KERNELS unpack_row <name> pack_row <name>
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/pixels/row_codec.h"
#include "core/pixels/row_reference.h"

using namespace rawyuv;

namespace {

struct FreeDeleter {
  void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

Buffer allocate(size_t bytes) {
  const size_t rounded = (bytes + 63) / 64 * 64;
  auto *p = static_cast<uint8_t *>(std::aligned_alloc(64, rounded));
  if (p == nullptr) {
    std::fprintf(stderr, "out of memory\n");
    std::exit(1);
  }
  std::memset(p, 0, rounded);
  return Buffer(p);
}

struct Picture {
  int width, height;
  Buffer yuv;   // 2 bytes per pixel
  Buffer rgb;   // 4 bytes per pixel, enough for every output
  Buffer out;   // 2 bytes per pixel, for memcpy and the encoders
};

Picture make_picture(int width, int height) {
  Picture p{width, height, allocate(size_t(2) * width * height),
            allocate(size_t(4) * width * height), allocate(size_t(2) * width * height)};
  std::mt19937 rng(422);
  for (size_t i = 0; i < size_t(2) * width * height; ++i)
    p.yuv.get()[i] = static_cast<uint8_t>(rng());
  for (size_t i = 0; i < size_t(4) * width * height; ++i)
    p.rgb.get()[i] = static_cast<uint8_t>(rng());
  return p;
}

struct Candidate {
  std::string name;
  std::function<void()> run;
  int batch = 1;        // runs per timed sample
  double best = 1e30;   // seconds per run
};

double seconds_of(const Candidate &c) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < c.batch; ++i)
    c.run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         c.batch;
}

// Each candidate is warmed up once (caches, page tables) and batched so
// that a sample takes about a millisecond or more. Then the candidates take
// turns, sample by sample, for about min_time seconds each, and each keeps
// its best sample: taking turns spreads the noise of a shared machine over
// all of them alike.
void measure(std::vector<Candidate> &candidates, double min_time) {
  for (Candidate &c : candidates) {
    const double once = seconds_of(c);
    c.batch = std::max(1, static_cast<int>(1e-3 / std::max(once, 1e-9)));
  }
  double spent = 0;
  for (int round = 0; round < 5 || spent < min_time * candidates.size(); ++round) {
    for (Candidate &c : candidates) {
      const double t = seconds_of(c);
      c.best = std::min(c.best, t);
      spent += t * c.batch;
    }
  }
}

void report(int width, int height, const Candidate &c) {
  const double bytes = 2.0 * width * height;
  std::printf("  %-28s %8.2f GB/s %9.3f ms\n", c.name.c_str(), bytes / c.best / 1e9,
              c.best * 1e3);
  std::printf("RESULT %dx%d %s %.4e %.6g\n", width, height, c.name.c_str(), bytes / c.best,
              c.best * 1e3);
}

constexpr ByteOrder ORDER = ByteOrder::UYVY;

void unpack_picture(const Picture &p, UnpackRowFn fn, int stride) {
  const uint8_t *src = p.yuv.get();
  uint8_t *dst = p.rgb.get();
  for (int row = 0; row < p.height; ++row)
    fn(dst + size_t(row) * p.width * stride, src + size_t(row) * p.width * 2, p.width, stride,
       ORDER);
}

void pack_picture(const Picture &p, PackRowFn fn, int stride) {
  const uint8_t *src = p.rgb.get();
  uint8_t *dst = p.out.get();
  for (int row = 0; row < p.height; ++row)
    fn(dst + size_t(row) * p.width * 2, src + size_t(row) * p.width * stride, p.width, stride,
       ORDER);
}

void bench_picture(int width, int height, double min_time) {
  const Picture p = make_picture(width, height);
  const size_t yuv_bytes = size_t(2) * width * height;

  std::printf("%d x %d, UYVY, one thread (%.2f MB of 4:2:2 data)\n", width, height,
              yuv_bytes / 1e6);
  std::fflush(stdout);

  std::vector<Candidate> c;
  c.push_back({"memcpy", [&] { std::memcpy(p.out.get(), p.yuv.get(), yuv_bytes); }});
  c.push_back({"unpack_row", [&] { unpack_picture(p, unpack_row, 3); }});
  c.push_back({"unpack_row_stride4", [&] { unpack_picture(p, unpack_row, 4); }});
  for (const UnpackRowKernel &k : unpack_row_kernels())
    c.push_back(
        {std::string("unpack_") + k.name, [&p, fn = k.fn] { unpack_picture(p, fn, 3); }});
  c.push_back({"unpack_reference", [&] { unpack_picture(p, unpack_row_reference, 3); }});
  c.push_back({"libyuv_UYVYToARGB", [&] {
                 libyuv::UYVYToARGB(p.yuv.get(), 2 * width, p.rgb.get(), 4 * width, width,
                                    height);
               }});

  SwsContext *sws = sws_getContext(width, height, AV_PIX_FMT_UYVY422, width, height,
                                   AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
  const uint8_t *src_planes[4] = {p.yuv.get(), nullptr, nullptr, nullptr};
  const int src_strides[4] = {2 * width, 0, 0, 0};
  uint8_t *dst_planes[4] = {p.rgb.get(), nullptr, nullptr, nullptr};
  const int dst_strides[4] = {3 * width, 0, 0, 0};
  if (sws == nullptr)
    std::printf("  swscale: no context for uyvy422 to rgb24\n");
  else
    c.push_back({"swscale_uyvy422_rgb24", [&] {
                   sws_scale(sws, src_planes, src_strides, 0, height, dst_planes, dst_strides);
                 }});

  c.push_back({"pack_row", [&] { pack_picture(p, pack_row, 3); }});
  c.push_back({"pack_row_stride4", [&] { pack_picture(p, pack_row, 4); }});
  for (const PackRowKernel &k : pack_row_kernels())
    c.push_back({std::string("pack_") + k.name, [&p, fn = k.fn] { pack_picture(p, fn, 3); }});
  c.push_back({"pack_reference", [&] { pack_picture(p, pack_row_reference, 3); }});

  measure(c, min_time);
  for (const Candidate &candidate : c)
    report(width, height, candidate);
  std::printf("\n");
  std::fflush(stdout);
  if (sws != nullptr)
    sws_freeContext(sws);
}

}  // namespace

int main(int argc, char **argv) {
  double min_time = 0.3;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; ++i) {
    int width = 0, height = 0;
    if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
      min_time = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
               std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 &&
               height > 0 && width % 2 == 0) {
      sizes.emplace_back(width, height);
    } else {
      std::fprintf(stderr, "usage: %s [--min-time SECONDS] [--size WIDTHxHEIGHT]...\n"
                   "  (even widths)\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty())
    sizes = {{3840, 2160}, {1920, 64}};
  const char *unpack_name = "reference", *pack_name = "reference";
  for (const UnpackRowKernel &k : unpack_row_kernels())
    if (k.fn == preferred_unpack_row_kernel())
      unpack_name = k.name;
  for (const PackRowKernel &k : pack_row_kernels())
    if (k.fn == preferred_pack_row_kernel())
      pack_name = k.name;
  std::printf("KERNELS unpack_row %s pack_row %s\n", unpack_name, pack_name);
  std::printf("unpack_row uses the %s kernel, pack_row the %s kernel\n\n", unpack_name,
              pack_name);
  for (const auto &[width, height] : sizes)
    bench_picture(width, height, min_time);
  return 0;
}
