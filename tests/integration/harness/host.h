// The GIMP a test binary runs its cases in, and how a case table says what
// differs between the two. ctest registers every GIMP test binary once per
// host and names the host in RAWYUV_GIMP_HOST; the cases stay one table.
//
// GIMP 2.10 is the host's own gimp-console-2.10. GIMP 3 is gimp-console-3.0
// where it is installed, else the one in the Debian 13 chroot of
// scripts/gimp3-chroot.sh, reached through it (see gimp_batch.h).
#pragma once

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
  PerHost(T both) : gimp2_(both), gimp3_(std::move(both)) {}  // implicit: a plain value
  PerHost(T gimp2, T gimp3) : gimp2_(std::move(gimp2)), gimp3_(std::move(gimp3)) {}
  const T &here() const { return on_gimp3() ? gimp3_ : gimp2_; }

 private:
  T gimp2_;
  T gimp3_;
};

// Where a case holds: a table entry's last field, `hosts`, left out ({})
// for a case that holds in both GIMPs; else one of
//   gimp2_only("GIMP 3 keeps no data blocks")   the case does not run in
//       GIMP 3 (the test skips there, saying why);
//   gimp3_only("GIMP 2.10 refuses gray images")   nor in GIMP 2.10;
//   refused_by_gimp3("out of range: 0 to 524288")   GIMP 3 itself refuses
//       the call before the plug-in runs (an argument out of its declared
//       range, a file it cannot look at): the case fails with an error
//       that holds this text.
struct OnHosts {
  const char *gimp2_only = nullptr;
  const char *gimp3_only = nullptr;
  const char *refused_by_gimp3 = nullptr;
  bool runs_here() const { return on_gimp3() ? gimp2_only == nullptr : gimp3_only == nullptr; }
  const char *why_not_here() const { return on_gimp3() ? gimp2_only : gimp3_only; }
  bool refused_here() const { return refused_by_gimp3 != nullptr && on_gimp3(); }
};
constexpr OnHosts gimp2_only(const char *why) { return OnHosts{why, nullptr, nullptr}; }
constexpr OnHosts gimp3_only(const char *why) { return OnHosts{nullptr, why, nullptr}; }
constexpr OnHosts refused_by_gimp3(const char *error_part) {
  return OnHosts{nullptr, nullptr, error_part};
}

// Part of the error GIMP 3 gives a call that names a file that does not
// exist or that it cannot look at (a link to itself; for an export, a
// device such as /dev/full): to GIMP such a file argument is out of range,
// and the plug-in never runs.
constexpr char kGimp3RefusesTheFile[] = "type GFile). This value is out of range.";

}  // namespace rawyuv_test
