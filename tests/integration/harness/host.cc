/*
 * Settles the host from the environment on the first call and keeps it for the whole process, so
 * later changes to the variable have no effect; unknown names exit with status 2.
 */
#include "harness/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rawyuv_test {

Host gimp_host() {
  static const Host host = [] {
    const char *name = std::getenv("RAWYUV_GIMP_HOST");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "gimp2") == 0)
      return Host::GIMP2;
    if (std::strcmp(name, "gimp3") == 0)
      return Host::GIMP3;
    std::fprintf(stderr, "RAWYUV_GIMP_HOST is gimp2 or gimp3, not '%s'\n", name);
    std::exit(2);
  }();
  return host;
}

const char *host_name(Host host) { return host == Host::GIMP3 ? "gimp3" : "gimp2"; }

}  // namespace rawyuv_test
