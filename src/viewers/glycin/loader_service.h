// The methods of glycin's org.gnome.glycin.Loader interface, answered for
// one raw 4:2:2 picture (the protocol of Debian 13's glycin 2.1 and
// glycin-utils 3.0, at /org/gnome/glycin):
//   Init((h s a{sv})) -> ((u u a{sv}))   the data stream, its MIME type and
//       details in; width, height and details (format_name) out
//   Frame((a{sv})) -> ((u u u u h (t u) a{sv}))   width, height, stride,
//       memory format (7: R8G8B8), the frame's memfd, no delay, no details
// Refusals are D-Bus errors of glycin's names, org.gnome.glycin.Error.*,
// whose message the viewer shows.
#pragma once

#include <gio/gio.h>

#include "viewers/glycin/stream_picture.h"

namespace rawyuv::viewers {

// glycin's MemoryFormat for three bytes R, G, B a pixel.
constexpr guint32 MEMORY_FORMAT_R8G8B8 = 7;

class LoaderService {
 public:
  // The reply to a method call (a return or an error; the caller owns it),
  // or null when the call wants none or has no serial to answer.
  GDBusMessage *reply_to(GDBusMessage *call);

 private:
  GDBusMessage *init(GDBusMessage *call);
  GDBusMessage *frame(GDBusMessage *call);

  StreamPicture picture_;
};

}  // namespace rawyuv::viewers
