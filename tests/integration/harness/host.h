// The GIMP a test binary runs its cases in, and how a case table says what
// differs between the two. ctest registers every GIMP test binary once per
// host and names the host in RAWYUV_GIMP_HOST; the cases stay one table.
//
// GIMP 2.10 is the host's own gimp-console-2.10. GIMP 3 is gimp-console-3.0
// where it is installed, else the one in the Debian 13 chroot of
// scripts/gimp3-chroot.sh, reached through it (see gimp_batch.h).
#pragma once

#include <string>
#include <utility>

namespace rawyuv_test {

enum class Host { GIMP2, GIMP3 };

// The host of this test binary: RAWYUV_GIMP_HOST "gimp2" (also when unset)
// or "gimp3". Any other value ends the process with a message.
Host gimp_host();
inline bool on_gimp3() { return gimp_host() == Host::GIMP3; }
// "gimp2" or "gimp3": the name of the host's half of the Scheme prelude.
const char *host_name(Host host);

// A value that a case expects: the same in both GIMPs, or one for each.
// Tables write a plain value where the hosts agree and {gimp2, gimp3}
// where they differ, so that the difference stands beside the case.
template <typename T>
class PerHost {
 public:
  PerHost(T both) : gimp2_(both), gimp3_(std::move(both)) {}  // NOLINT: implicit on purpose
  PerHost(T gimp2, T gimp3) : gimp2_(std::move(gimp2)), gimp3_(std::move(gimp3)) {}
  const T &here() const { return on_gimp3() ? gimp3_ : gimp2_; }
  const T &on(Host host) const { return host == Host::GIMP3 ? gimp3_ : gimp2_; }

 private:
  T gimp2_;
  T gimp3_;
};

// What becomes of a case in GIMP 3 where its call cannot hold there; a
// table entry's last field, empty ({}) for a case that holds in both:
//   gimp2_only("GIMP 3 keeps no data blocks")   the case does not run in
//       GIMP 3 (the test skips there, saying why);
//   refused_by_gimp3("out of range: 0 to 524288")   GIMP 3 itself refuses
//       the call before the plug-in runs (its arguments are out of their
//       declared range, or its file does not exist): the case fails with
//       an error that holds this text and leaves no image.
struct OnGimp3 {
  const char *not_run = nullptr;
  const char *refused = nullptr;
  bool runs_here() const { return not_run == nullptr || !on_gimp3(); }
  bool refused_here() const { return refused != nullptr && on_gimp3(); }
};
constexpr OnGimp3 gimp2_only(const char *why) { return OnGimp3{why, nullptr}; }
constexpr OnGimp3 refused_by_gimp3(const char *error_part) { return OnGimp3{nullptr, error_part}; }

// Part of the error GIMP 3 gives a call that names a file that does not
// exist (or cannot be looked at, such as a link to itself): to GIMP such a
// file argument is out of range, and the plug-in never runs.
constexpr char kGimp3RefusesTheFile[] =
    "for argument 'file' (#2, type GFile). This value is out of range.";

}  // namespace rawyuv_test
