// glycin-raw-yuv-422: glycin's loader for raw YUV 4:2:2 (.422) pictures,
// for Loupe and every other program that loads images through glycin.
// glycin starts it in its sandbox (bubblewrap, a seccomp filter, a memory
// limit) with the peer-to-peer D-Bus socket as standard input; the loader
// answers Init and Frame (loader_service.h) until glycin closes the socket.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "viewers/glycin/loader_service.h"
#include "viewers/glycin/peer_connection.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

// The end of the process without exit_group, which glycin's seccomp filter
// does not allow: the loader has a single thread, whose exit ends it.
[[noreturn]] void leave(int status) {
  for (;;)
    ::syscall(SYS_exit, status);
}

}  // namespace

int main() {
  // Destructors never run: leave() ends the process.
  PeerConnection connection(STDIN_FILENO);
  std::string error;
  if (!connection.authenticate(&error)) {
    std::fprintf(stderr, "glycin-raw-yuv-422: %s\n", error.c_str());
    leave(1);
  }
  LoaderService service;
  while (GDBusMessage *call = connection.receive(&error)) {
    GDBusMessage *reply = service.reply_to(call);
    g_object_unref(call);
    if (reply == nullptr)
      continue;
    const bool sent = connection.send(reply, &error);
    g_object_unref(reply);
    if (!sent)
      break;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "glycin-raw-yuv-422: %s\n", error.c_str());
    leave(1);
  }
  leave(0);
}
