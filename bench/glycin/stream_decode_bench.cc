// Where glycin's loader spends its time, without glycin: for each .422,
// the stream decode from a socket that another thread fills in 64 KiB
// writes, as glycin's file worker does (the whole read_stream_picture),
// and on the stored bytes in memory its two passes alone: the conversion
// into R'G'B' and, for a matrix, the move into picture order.
// Medians of ROUNDS rounds after a warm-up, in milliseconds.
//
//   stream_decode_bench ROUNDS FILE.422...
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/format/geometry_guess.h"
#include "core/pixels/row_codec.h"
#include "viewers/glycin/picture_order.h"
#include "viewers/glycin/stream_picture.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double stream_decode(const std::vector<uint8_t> &file) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    std::exit(1);
  const double start = now_ms();
  std::thread writer([&] {
    for (size_t at = 0; at < file.size();) {
      const ssize_t n = write(pair[1], file.data() + at, std::min<size_t>(65535, file.size() - at));
      if (n <= 0)
        break;
      at += size_t(n);
    }
    close(pair[1]);
  });
  DescriptorStream stream(pair[0]);
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX);
  const double took = now_ms() - start;
  writer.join();
  close(pair[0]);
  if (picture.status != StreamStatus::DONE)
    std::exit(1);
  return took;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: stream_decode_bench ROUNDS FILE.422...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::printf("%-28s %12s %12s %12s\n", "file", "stream ms", "convert ms", "reorder ms");
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const Geometry g = guess_geometry(int64_t(file.size())).geometry;
    std::vector<uint8_t> buffer(size_t(rgb_frame_bytes(g)));
    std::vector<double> streamed, converted, reordered;
    for (int round = 0; round <= rounds; ++round) {
      const double s = stream_decode(file);
      double t0 = now_ms();
      unpack_row(buffer.data(), file.data(), int32_t(file.size() / 2), 3, ByteOrder::UYVY);
      const double convert = now_ms() - t0;
      t0 = now_ms();
      stored_rows_to_picture_order(buffer.data(), g);
      const double reorder = now_ms() - t0;
      if (round > 0) {
        streamed.push_back(s);
        converted.push_back(convert);
        reordered.push_back(reorder);
      }
    }
    const char *name = std::max(argv[i], std::strrchr(argv[i], '/') ? std::strrchr(argv[i], '/') + 1 : argv[i]);
    std::printf("%-28s %12.1f %12.1f %12.1f\n", name, median(streamed), median(converted),
                median(reordered));
  }
  return 0;
}
