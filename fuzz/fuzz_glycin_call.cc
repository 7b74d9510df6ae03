// glycin's loader's D-Bus entry points with any message: the bytes GDBus
// reads a message from, with a memory file of the rest as the descriptor
// it carries, then a Frame call: no crash; every method call that wants a
// reply gets one; a Frame reply carries exactly one descriptor and only
// after an Init that gave a picture.
//
// Input: the message's length (16 bits), the message's bytes, then the
// stream behind its descriptor.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "fuzz_input.h"
#include "viewers/glycin/loader_service.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

bool wants_reply(GDBusMessage *m) {
  return g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
         (g_dbus_message_get_flags(m) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0 &&
         g_dbus_message_get_serial(m) != 0;
}

GDBusMessage *frame_call() {
  GDBusMessage *m =
      g_dbus_message_new_method_call(nullptr, "/org/gnome/glycin", "org.gnome.glycin.Loader", "Frame");
  GVariantBuilder request;
  g_variant_builder_init(&request, G_VARIANT_TYPE("a{sv}"));
  g_dbus_message_set_body(m, g_variant_new("(a{sv})", &request));
  g_dbus_message_set_serial(m, 2);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  rawyuv_fuzz::FuzzInput in(data, size);
  const size_t length = std::min<size_t>(in.take<uint16_t>(), in.rest_size());
  const uint8_t *blob = in.rest();
  const uint8_t *stream = blob + length;
  const size_t stream_size = in.rest_size() - length;

  GDBusMessage *call = g_dbus_message_new_from_blob(const_cast<uint8_t *>(blob), length,
                                                    G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING, nullptr);
  if (call == nullptr)
    return 0;
  const int memory = memfd_create("fuzz-stream", MFD_CLOEXEC);
  FUZZ_CHECK(memory >= 0, "no memfd");
  FUZZ_CHECK(write(memory, stream, stream_size) == ssize_t(stream_size), "cannot fill the memfd");
  lseek(memory, 0, SEEK_SET);
  if (g_dbus_message_get_num_unix_fds(call) > 0) {
    GUnixFDList *list = g_unix_fd_list_new();
    for (uint32_t i = 0; i < std::min<uint32_t>(g_dbus_message_get_num_unix_fds(call), 4); ++i)
      g_unix_fd_list_append(list, memory, nullptr);
    g_dbus_message_set_unix_fd_list(call, list);
    g_object_unref(list);
  }
  close(memory);

  LoaderService service;
  GDBusMessage *reply = service.reply_to(call);
  FUZZ_CHECK((reply != nullptr) == wants_reply(call), "a reply where none was wanted or none given");
  const bool initialised = reply != nullptr &&
                           g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                           g_dbus_message_get_member(call) != nullptr &&
                           std::strcmp(g_dbus_message_get_member(call), "Init") == 0;
  if (reply != nullptr)
    g_object_unref(reply);
  g_object_unref(call);

  GDBusMessage *frame = frame_call();
  GDBusMessage *frame_reply = service.reply_to(frame);
  FUZZ_CHECK(frame_reply != nullptr, "no reply to Frame");
  const bool returned = g_dbus_message_get_message_type(frame_reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN;
  FUZZ_CHECK(returned == initialised, "a Frame %s after an Init that %s", returned ? "given" : "refused",
             initialised ? "gave a picture" : "gave none");
  if (returned) {
    GUnixFDList *list = g_dbus_message_get_unix_fd_list(frame_reply);
    FUZZ_CHECK(list != nullptr && g_unix_fd_list_get_length(list) == 1, "a frame without its memfd");
    gsize blob_size = 0;
    guchar *bytes = g_dbus_message_to_blob(frame_reply, &blob_size, G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING,
                                           nullptr);
    FUZZ_CHECK(bytes != nullptr, "GDBus cannot write the Frame reply");
    g_free(bytes);
  }
  g_object_unref(frame_reply);
  g_object_unref(frame);
  return 0;
}
