// The soak: many loads and saves of mixed geometries in ONE gimp-console run,
// every result checked, with GIMP's memory and each plug-in process's peak
// memory at the start and at the end. Not part of `make test`; `make soak`
// runs it and it prints its figures.
//
//   rawyuv_soak [--loads N] [--saves N] [--check-every K] [--warm-up N]
//
// Every call must succeed and leave no image behind; loads must give the
// expected size, and every K-th load (K = 1: all) is exported to PPM and
// compared pixel for pixel with pixels decoded here from the file bytes;
// every save's file is compared byte for byte with bytes encoded here from
// the picture. The expectations come from harness/raw_yuv_expect.h, never
// from the plug-in's own codec. Written files are checked and removed while
// GIMP runs, so the disk holds a few of them at a time.
//
// Memory: the test-only probe plug-in reads GIMP's VmRSS and VmHWM after the
// warm-up and after every 100 loads; GIMP starts the plug-in under
// /usr/bin/time (GIMP_PLUGIN_DEBUG_WRAP), which gives each process's peak.
// Exit status 0 when every call and check passed and no memory grew beyond
// the noise bounds printed with the figures, 1 otherwise.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/gimp_batch.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

// A load: the file's geometry and byte order, the load record stored before
// the call, and whether the loader must guess the geometry from the size
// (then the record's own geometry is stale or empty and must not be used).
struct LoadCase {
  const char *name;
  RawFormat file;     // geometry and byte order of the bytes
  RawYuvVals stored;  // the record under file-raw-yuv-422-load
  const char *mode;
};

// Sizes that fit the known-size table or a 4:3 / 16:9 shape are guessed;
// the others fit neither and take the stored geometry.
const LoadCase kLoads[] = {
    {"guess-640x480-uyvy-p1", raw_format(640, 480, 1, 1, UYVY), record(1, 1, 0, 0, 1, 1, 0),
     "RUN-NONINTERACTIVE"},
    {"guess-4:3-64x48-yuyv-p4-stale-record", raw_format(64, 48, 1, 1, YUYV),
     record(1, 4, 333, 101, 2, 2, 1), "RUN-NONINTERACTIVE"},
    {"guess-16:9-160x90-uyvy-p2", raw_format(160, 90, 1, 1, UYVY), record(1, 2, 0, 0, 1, 1, 0),
     "RUN-WITH-LAST-VALS"},
    {"guess-2x2-of-720x480-yuyv-p8", raw_format(720, 480, 2, 2, YUYV), record(1, 8, 0, 0, 1, 1, 1),
     "RUN-NONINTERACTIVE"},
    {"guess-5x5-of-640x480-uyvy-p4", raw_format(640, 480, 5, 5, UYVY), record(1, 4, 0, 0, 1, 1, 0),
     "RUN-NONINTERACTIVE"},
    {"stored-333x101-uyvy-p1", raw_format(333, 101, 1, 1, UYVY), record(1, 1, 333, 101, 1, 1, 0),
     "RUN-NONINTERACTIVE"},
    {"stored-5x5-of-33x17-yuyv-p3", raw_format(33, 17, 5, 5, YUYV), record(1, 3, 33, 17, 5, 5, 1),
     "RUN-NONINTERACTIVE"},
    {"stored-3x2-of-101x75-uyvy-p8", raw_format(101, 75, 3, 2, UYVY),
     record(1, 8, 101, 75, 3, 2, 0), "RUN-WITH-LAST-VALS"},
    {"stored-2x2-of-1001x667-yuyv-p1", raw_format(1001, 667, 2, 2, YUYV),
     record(1, 1, 1001, 667, 2, 2, 1), "RUN-NONINTERACTIVE"},
    {"stored-4x4-of-49x37-uyvy-p2", raw_format(49, 37, 4, 4, UYVY), record(1, 2, 49, 37, 4, 4, 0),
     "RUN-WITH-LAST-VALS"},
};

// A save: a random picture, the call's parameters (or, with last values,
// the stored save record) and the geometry the file must have.
struct SaveCase {
  const char *name;
  int width, height;
  bool alpha;
  const char *mode;
  int raw_type, across, down;  // parameters
  bool store;                  // store `stored` under file-raw-yuv-422-save first
  RawYuvVals stored;
  RawFormat written;
};

const RawYuvVals kNone{};

const SaveCase kSaves[] = {
    {"odd-333x101-uyvy", 333, 101, false, "RUN-NONINTERACTIVE", 0, 1, 1, false, kNone,
     raw_format(333, 101, 1, 1, UYVY)},
    {"5x5-of-33x17-yuyv", 165, 85, false, "RUN-NONINTERACTIVE", 1, 5, 5, false, kNone,
     raw_format(33, 17, 5, 5, YUYV)},
    {"3x2-of-101x75-uyvy", 303, 150, false, "RUN-NONINTERACTIVE", 0, 3, 2, false, kNone,
     raw_format(101, 75, 3, 2, UYVY)},
    {"last-values-4x4-of-49x37-yuyv", 196, 148, false, "RUN-WITH-LAST-VALS", 0, 1, 1, true,
     record(1, 1, 0, 0, 4, 4, 1), raw_format(49, 37, 4, 4, YUYV)},
    {"2x2-of-640x480-uyvy", 1280, 960, false, "RUN-NONINTERACTIVE", 0, 2, 2, false, kNone,
     raw_format(640, 480, 2, 2, UYVY)},
    // 640 x 960 is a known HiRes shape: its guessed 1 x 2 wins over the
    // stored 2 x 5; the stored byte order stays.
    {"last-values-guessed-1x2-of-640x480-uyvy", 640, 960, false, "RUN-WITH-LAST-VALS", 1, 1, 1,
     true, record(1, 1, 0, 0, 2, 5, 0), raw_format(640, 480, 1, 2, UYVY)},
    {"5x5-of-640x480-yuyv", 3200, 2400, false, "RUN-NONINTERACTIVE", 1, 5, 5, false, kNone,
     raw_format(640, 480, 5, 5, YUYV)},
    // 3 does not divide 8: the picture is written whole.
    {"matrix-not-dividing-8x6-yuyv", 8, 6, false, "RUN-NONINTERACTIVE", 1, 3, 2, false, kNone,
     raw_format(8, 6, 1, 1, YUYV)},
    {"rgba-odd-1001x667-uyvy", 1001, 667, true, "RUN-NONINTERACTIVE", 0, 1, 1, false, kNone,
     raw_format(1001, 667, 1, 1, UYVY)},
    {"last-values-1x3-of-200x40-uyvy", 200, 120, false, "RUN-WITH-LAST-VALS", 1, 2, 2, true,
     record(1, 1, 0, 0, 1, 3, 0), raw_format(200, 40, 1, 3, UYVY)},
};

constexpr int kLoadKinds = sizeof kLoads / sizeof kLoads[0];
constexpr int kSaveKinds = sizeof kSaves / sizeof kSaves[0];
constexpr int kWindow = 50;        // first and last calls compared
constexpr int kProbeEvery = 100;   // loads between two GIMP memory probes

enum class Kind { LOAD, SAVE, PROBE, OTHER };

struct Call {
  std::string name;
  Kind kind = Kind::OTHER;
  int which = 0;        // index into kLoads / kSaves
  bool counted = false; // not a warm-up call
  std::string output;   // file to check and remove, "" for none
  // Filled in while checking:
  long long rss_kib = -1, hwm_kib = -1;  // probes
  double seconds = 0;                    // probes: time of day
  long peak_kib = -1;                    // plug-in calls: /usr/bin/time
  double elapsed = 0;
};

Call named(const std::string &name) {
  Call c;
  c.name = name;
  return c;
}

struct Options {
  int loads = 500, saves = 500, check_every = 1, warm_up = 10;
};

bool parse(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int *target = arg == "--loads"         ? &o->loads
                  : arg == "--saves"       ? &o->saves
                  : arg == "--check-every" ? &o->check_every
                  : arg == "--warm-up"     ? &o->warm_up
                                           : nullptr;
    if (target == nullptr || i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--loads N] [--saves N] [--check-every K] [--warm-up N]\n",
                   argv[0]);
      return false;
    }
    *target = std::atoi(argv[++i]);
  }
  return o->loads >= 0 && o->saves >= 0 && o->check_every >= 1 && o->warm_up >= 0;
}

std::string pad(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

double mib(double kib) { return kib / 1024.0; }

struct Stats {
  int count = 0;
  double mean = 0, max = 0;
};

Stats stats(const std::vector<double> &values) {
  Stats s;
  for (double v : values) {
    s.mean += v;
    s.max = std::max(s.max, v);
  }
  s.count = static_cast<int>(values.size());
  if (s.count > 0)
    s.mean /= s.count;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  if (!parse(argc, argv, &opt))
    return 2;

  // Test-only pieces, found where the build put them.
  setenv("RAWYUV_PLUGIN", RAWYUV_SOAK_PLUGIN, 0);
  setenv("RAWYUV_GIMP_TIMEOUT", "3600", 0);
  unsetenv("DISPLAY");  // no dialog can stop a batch

  std::vector<Call> calls;
  std::vector<std::string> failures;
  auto fail = [&](const std::string &what) {
    if (failures.size() < 30)
      std::fprintf(stderr, "FAIL %s\n", what.c_str());
    failures.push_back(what);
  };

  GimpBatch gimp("soak");
  gimp.install_plugin(RAWYUV_SOAK_PROBE);
  const std::string prelude = gimp.file("soak-prelude.scm");
  const std::string prelude_text = "(load " + q(RAWYUV_INTEGRATION_PRELUDE) + ")\n(load " +
                                   q(RAWYUV_SOAK_SCHEME) + ")\n";
  write_file(prelude, Bytes(prelude_text.begin(), prelude_text.end()));
  setenv("RAWYUV_PRELUDE", prelude.c_str(), 1);

  const std::string peaks = gimp.file("plug-in-peaks.txt");
  gimp.set_env("GIMP_PLUGIN_DEBUG_WRAP", "file-raw-yuv-422");
  gimp.set_env("GIMP_PLUGIN_DEBUG_WRAPPER", "/usr/bin/time -a -o " + peaks + " -f %M:%e");

  // Inputs and expectations.
  std::vector<Bytes> load_files(kLoadKinds);
  std::vector<Picture> load_expected(kLoadKinds);
  for (int k = 0; k < kLoadKinds; ++k) {
    load_files[k] = random_raw_file(kLoads[k].file.geometry, 1000 + k);
    load_expected[k] = decode_expected(load_files[k], kLoads[k].file);
    write_file(gimp.file("load-" + std::to_string(k) + ".422"), load_files[k]);
  }
  std::vector<Bytes> save_expected(kSaveKinds);
  for (int k = 0; k < kSaveKinds; ++k) {
    const Picture picture = random_picture(kSaves[k].width, kSaves[k].height, 2000 + k);
    save_expected[k] = encode_expected(picture, kSaves[k].written);
    write_ppm(gimp.file("picture-" + std::to_string(k) + ".ppm"), picture);
  }

  // The script: open the pictures, warm up, probe, then loads and saves
  // taking turns, a probe after every kProbeEvery loads and at the end.
  auto add = [&](Call call, const std::string &body) {
    gimp.add_case(call.name, body);
    calls.push_back(std::move(call));
  };
  std::string open_all;
  for (int k = 0; k < kSaveKinds; ++k)
    open_all += "(soak-open-picture " + n(k) + " " +
                q(gimp.file("picture-" + std::to_string(k) + ".ppm")) + " " +
                (kSaves[k].alpha ? "#t" : "#f") + ")\n  ";
  add(named("open-pictures"), open_all + "(list)");

  int load_number = 0, save_number = 0;
  auto add_load = [&](bool counted) {
    const int k = load_number % kLoadKinds;
    Call c;
    c.name = std::string(counted ? "load-" : "warm-load-") + pad(load_number) + "-" +
             kLoads[k].name;
    c.kind = Kind::LOAD;
    c.which = k;
    c.counted = counted;
    if (!counted || load_number % opt.check_every == 0)
      c.output = gimp.file("out-" + c.name + ".ppm");
    const std::string body = store_record(LOAD, kLoads[k].stored) + "\n  (soak-load " +
                             kLoads[k].mode + " " +
                             q(gimp.file("load-" + std::to_string(k) + ".422")) + " " +
                             q(c.output) + ")";
    add(c, body);
    ++load_number;
  };
  auto add_save = [&](bool counted) {
    const int k = save_number % kSaveKinds;
    const SaveCase &s = kSaves[k];
    Call c;
    c.name = std::string(counted ? "save-" : "warm-save-") + pad(save_number) + "-" + s.name;
    c.kind = Kind::SAVE;
    c.which = k;
    c.counted = counted;
    c.output = gimp.file("out-" + c.name + ".422");
    std::string body = s.store ? store_record(SAVE, s.stored) + "\n  " : "";
    body += "(soak-save " + std::string(s.mode) + " " + n(k) + " " + q(c.output) + " " +
            n(s.raw_type) + " " + n(s.across) + " " + n(s.down) + ")";
    add(c, body);
    ++save_number;
  };
  int probes = 0;
  auto add_probe = [&] {
    Call c;
    c.name = "probe-" + std::to_string(probes++);
    c.kind = Kind::PROBE;
    add(c, "(soak-probe)");
  };

  for (int i = 0; i < opt.warm_up; ++i) {
    add_load(false);
    add_save(false);
  }
  load_number = save_number = 0;
  add_probe();
  for (int i = 0; i < std::max(opt.loads, opt.saves); ++i) {
    if (i < opt.loads)
      add_load(true);
    if (i < opt.saves)
      add_save(true);
    if ((i + 1) % kProbeEvery == 0 && i + 1 < std::max(opt.loads, opt.saves))
      add_probe();
  }
  add_probe();
  add(named("close-pictures"), "(soak-close-pictures " + n(kSaveKinds) + ")");

  // Checks one finished call; removes its output file.
  auto check = [&](Call &c) {
    if (!gimp.ended(c.name)) {
      fail(c.name + ": not reported");
      return;
    }
    const CaseOutcome &r = gimp.result(c.name);
    if (!r.ok) {
      fail(c.name + ": " + r.error);
      return;
    }
    const long long images = r.int_fact("images");
    const long long images_expected =
        c.name == "open-pictures" ? kSaveKinds : c.name == "close-pictures" ? -kSaveKinds : 0;
    if (images != images_expected)
      fail(c.name + ": left " + std::to_string(images) + " images");
    if (c.kind == Kind::LOAD) {
      const Picture &expected = load_expected[c.which];
      if (r.int_fact("width") != expected.width || r.int_fact("height") != expected.height ||
          r.int_fact("layers") != 1)
        fail(c.name + ": image " + r.fact("width") + " x " + r.fact("height") + ", " +
             r.fact("layers") + " layers");
      if (!c.output.empty()) {
        const auto same = same_pixels(expected, read_ppm(c.output));
        if (!same)
          fail(c.name + ": " + same.message());
      }
    } else if (c.kind == Kind::SAVE) {
      const auto same = same_bytes(save_expected[c.which], read_file(c.output));
      if (!same)
        fail(c.name + ": " + same.message());
    } else if (c.kind == Kind::PROBE) {
      c.rss_kib = r.int_fact("rss");
      c.hwm_kib = r.int_fact("hwm");
      c.seconds = double(r.int_fact("sec")) + double(r.int_fact("usec")) / 1e6;
      if (c.rss_kib <= 0 || c.hwm_kib <= 0)
        fail(c.name + ": no memory figures");
    }
    if (!c.output.empty())
      unlink(c.output.c_str());
  };

  std::printf("Soak: %d loads and %d saves (after %d + %d warm-up calls) in one gimp-console "
              "run; %s loads pixel-checked, every save byte-checked ...\n",
              opt.loads, opt.saves, opt.warm_up, opt.warm_up,
              opt.check_every == 1 ? "all" : ("one in " + std::to_string(opt.check_every)).c_str());
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  size_t checked = 0;
  bool ran = gimp.start();
  if (ran) {
    while (gimp.running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      gimp.poll();
      while (checked < calls.size() && gimp.ended(calls[checked].name))
        check(calls[checked++]);
      // A GIMP that ends by itself is reaped by finish() below.
      if (checked == calls.size())
        break;
    }
    ran = gimp.finish(60);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!ran)
    fail("GIMP run: " + gimp.failure_summary());
  while (checked < calls.size())
    check(calls[checked++]);

  // One "peak:elapsed" line per wrapped plug-in run, in call order.
  std::vector<Call *> plugin_calls;
  for (Call &c : calls)
    if (c.kind == Kind::LOAD || c.kind == Kind::SAVE)
      plugin_calls.push_back(&c);
  {
    std::ifstream in(peaks);
    size_t i = 0;
    for (std::string line; std::getline(in, line);) {
      long kib = 0;
      double seconds = 0;
      if (std::sscanf(line.c_str(), "%ld:%lf", &kib, &seconds) != 2)
        continue;  // e.g. "Command exited with non-zero status"
      if (i < plugin_calls.size()) {
        plugin_calls[i]->peak_kib = kib;
        plugin_calls[i]->elapsed = seconds;
      }
      ++i;
    }
    if (i != plugin_calls.size())
      fail("plug-in peaks: " + std::to_string(i) + " figures for " +
           std::to_string(plugin_calls.size()) + " plug-in runs");
  }

  // --- Figures.
  std::printf("\nCalls: %d loads (%d pixel-checked), %d saves (all byte-checked), %d warm-up "
              "loads and saves, %d probes; GIMP ran %.1f s\n",
              opt.loads, (opt.loads + opt.check_every - 1) / opt.check_every, opt.saves,
              2 * opt.warm_up, probes, wall);

  std::vector<const Call *> probe_calls;
  for (const Call &c : calls)
    if (c.kind == Kind::PROBE && c.rss_kib > 0)
      probe_calls.push_back(&c);
  bool growth = false;
  if (probe_calls.size() >= 2) {
    std::printf("\nGIMP's memory (gimp-console-2.10), after the warm-up and every %d loads:\n",
                kProbeEvery);
    std::printf("  %-10s %10s %10s %10s %14s\n", "probe", "VmRSS MiB", "VmHWM MiB", "seconds",
                "ms per call");
    for (size_t i = 0; i < probe_calls.size(); ++i) {
      const Call *c = probe_calls[i];
      std::printf("  %-10s %10.1f %10.1f %10.1f", c->name.c_str(), mib(c->rss_kib),
                  mib(c->hwm_kib), c->seconds - probe_calls.front()->seconds);
      // Calls since the previous probe: its index in the call list tells.
      if (i > 0) {
        const Call *before = probe_calls[i - 1];
        int between = 0;
        for (const Call *k = before + 1; k < c; ++k)
          between += k->kind == Kind::LOAD || k->kind == Kind::SAVE;
        if (between > 0)
          std::printf(" %14.1f", 1000.0 * (c->seconds - before->seconds) / between);
      }
      std::printf("\n");
    }
    const double start = mib(probe_calls.front()->rss_kib);
    const double end = mib(probe_calls.back()->rss_kib);
    // Noise: GIMP's heap, caches and fragmentation move by a few MiB
    // between probes; a leak of even 10 KiB per call would add about 10
    // MiB over 1000 calls.
    const double bound = std::max(16.0, 0.10 * start);
    const bool gimp_grew = end - start > bound;
    growth = growth || gimp_grew;
    std::printf("  start %.1f MiB, end %.1f MiB, change %+.1f MiB (bound %.1f MiB): %s\n",
                start, end, end - start, bound, gimp_grew ? "GROWTH" : "no growth beyond noise");
    const double seconds = probe_calls.back()->seconds - probe_calls.front()->seconds;
    const int counted = opt.loads + opt.saves;
    std::printf("  %d counted calls in %.1f s, %.1f ms per call\n", counted, seconds,
                counted > 0 ? 1000.0 * seconds / counted : 0.0);
  } else {
    fail("GIMP's memory: fewer than two probes answered");
  }

  std::printf("\nPlug-in processes' peak RSS (/usr/bin/time), first %d vs last %d counted calls "
              "of each kind:\n",
              kWindow, kWindow);
  std::printf("  %-6s %-7s %6s %12s %12s %10s\n", "kind", "calls", "count", "mean MiB",
              "max MiB", "mean s");
  for (const Kind kind : {Kind::LOAD, Kind::SAVE}) {
    std::vector<const Call *> of_kind;
    for (const Call &c : calls)
      if (c.kind == kind && c.counted && c.peak_kib > 0)
        of_kind.push_back(&c);
    if (of_kind.size() < 2 * kWindow)
      continue;
    std::vector<double> first, last, first_s, last_s;
    for (int i = 0; i < kWindow; ++i) {
      first.push_back(mib(of_kind[i]->peak_kib));
      first_s.push_back(of_kind[i]->elapsed);
      last.push_back(mib(of_kind[of_kind.size() - kWindow + i]->peak_kib));
      last_s.push_back(of_kind[of_kind.size() - kWindow + i]->elapsed);
    }
    const char *label = kind == Kind::LOAD ? "load" : "save";
    const Stats f = stats(first), l = stats(last), fs = stats(first_s), ls = stats(last_s);
    std::printf("  %-6s %-7s %6d %12.2f %12.2f %10.3f\n", label, "first", f.count, f.mean, f.max,
                fs.mean);
    std::printf("  %-6s %-7s %6d %12.2f %12.2f %10.3f\n", label, "last", l.count, l.mean, l.max,
                ls.mean);

    // Per geometry: the largest peak among its first and its last calls.
    // The windows hold whole rounds of the case lists when the counts are
    // multiples of 10, so both see the same mix.
    const int kinds = kind == Kind::LOAD ? kLoadKinds : kSaveKinds;
    for (int k = 0; k < kinds; ++k) {
      double first_max = 0, last_max = 0;
      int seen_first = 0, seen_last = 0;
      for (size_t i = 0; i < of_kind.size(); ++i) {
        if (of_kind[i]->which != k)
          continue;
        if (i < size_t(kWindow)) {
          first_max = std::max(first_max, mib(of_kind[i]->peak_kib));
          ++seen_first;
        }
        if (i >= of_kind.size() - kWindow) {
          last_max = std::max(last_max, mib(of_kind[i]->peak_kib));
          ++seen_last;
        }
      }
      if (seen_first == 0 || seen_last == 0)
        continue;
      // Each plug-in run is a fresh process: only what GIMP hands it can
      // change between runs. Noise of the allocator and of thread stacks
      // stays within 1 MiB or 5 %.
      const double bound = std::max(1.0, 0.05 * first_max);
      const bool grew = last_max - first_max > bound;
      growth = growth || grew;
      std::printf("    %-44s first %8.2f  last %8.2f MiB%s\n",
                  kind == Kind::LOAD ? kLoads[k].name : kSaves[k].name, first_max, last_max,
                  grew ? "  GROWTH" : "");
    }
  }

  if (growth)
    fail("memory grew beyond the noise bounds");
  if (!failures.empty()) {
    std::printf("\nSOAK FAILED: %zu problems (the first are printed above)\n", failures.size());
    return 1;
  }
  std::printf("\nSoak passed: every call succeeded and gave the expected result; no growth "
              "beyond noise.\n");
  return 0;
}
