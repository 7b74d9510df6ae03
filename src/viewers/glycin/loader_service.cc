/*
 * Answers glycin's D-Bus calls, one message at a time. reply_to drops what needs no reply and
 * dispatches the rest by interface and member. init reads the picture from the descriptor it is
 * sent and replies with its size; frame hands out the descriptor of the resulting buffer. picture_
 * is the state that joins them, so Frame succeeds only when the latest Init ended in DONE. Each
 * reply is a new message that the caller must unref.
 */
#include "viewers/glycin/loader_service.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include <gio/gunixfdlist.h>

#include "core/format/geometry.h"
#include "viewers/glycin/picture_order.h"

namespace rawyuv::viewers {

namespace {

constexpr char INTERFACE[] = "org.gnome.glycin.Loader";
constexpr char FORMAT_NAME[] = "Raw YUV 4:2:2 (UYVY)";

GDBusMessage *error_reply(GDBusMessage *call, const char *name, const std::string &message) {
  return g_dbus_message_new_method_error_literal(call, name, message.c_str());
}

// glycin's error for a stream that is no picture of this format, one that
// could not be read, or a lack of memory.
const char *error_name(StreamStatus status) {
  // There is no default, so a compiler can point out a status added later. init asks only after a
  // failure, so DONE merely completes the list.
  switch (status) {
    case StreamStatus::TOO_LONG:
    case StreamStatus::NO_GEOMETRY:
      return "org.gnome.glycin.Error.UnsupportedImageFormat";
    case StreamStatus::NO_MEMORY:
    case StreamStatus::OVER_BUDGET:
      return "org.gnome.glycin.Error.OutOfMemory";
    case StreamStatus::DONE:
    case StreamStatus::READ_FAILED:
      break;
  }
  return "org.gnome.glycin.Error.LoadingError";
}

}  // namespace

GDBusMessage *LoaderService::reply_to(GDBusMessage *call) {
  // This comes before the dispatch, so an Init flagged as wanting no reply does not read its
  // stream either.
  if (g_dbus_message_get_message_type(call) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      (g_dbus_message_get_flags(call) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0 ||
      g_dbus_message_get_serial(call) == 0)  // no reply can name a call without a serial
    return nullptr;
  const char *interface = g_dbus_message_get_interface(call);
  const char *member = g_dbus_message_get_member(call);
  if (interface != nullptr && std::strcmp(interface, INTERFACE) == 0 && member != nullptr) {
    if (std::strcmp(member, "Init") == 0)
      return init(call);
    if (std::strcmp(member, "Frame") == 0)
      return frame(call);
  }
  // Either name may be absent from a message, and a null must not reach std::string, hence the
  // substitutes.
  return error_reply(call, "org.freedesktop.DBus.Error.UnknownMethod",
                     std::string("No method ") + (member != nullptr ? member : "") + " of " +
                         (interface != nullptr ? interface : "no interface"));
}

GDBusMessage *LoaderService::init(GDBusMessage *call) {
  GVariant *body = g_dbus_message_get_body(call);
  // The type must be checked before g_variant_get, which treats a mismatch as a programming error
  // and reports no failure to its caller.
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("((hsa{sv}))")))
    return error_reply(call, "org.freedesktop.DBus.Error.InvalidArgs",
                       "Init takes ((hsa{sv})), the data stream, its MIME type and details");
  gint32 index = -1;
  // The null destinations skip the string and the dictionary, so nothing here needs freeing. The
  // handle is a position in the message's descriptor list, not a descriptor: 0 means the list's
  // first entry.
  g_variant_get(body, "((h&s@a{sv}))", &index, nullptr, nullptr);
  GUnixFDList *list = g_dbus_message_get_unix_fd_list(call);
  GError *failure = nullptr;
  // g_unix_fd_list_get checks only the upper bound of a handle.
  const bool handle_in_list =
      list != nullptr && index >= 0 && index < g_unix_fd_list_get_length(list);
  // The list returns a duplicate and keeps its own, so fd is ours to close once the stream is
  // read. Duplicating can fail too, which also ends in -1, then with failure set.
  const int fd = handle_in_list ? g_unix_fd_list_get(list, index, &failure) : -1;
  if (fd < 0) {
    g_clear_error(&failure);
    return error_reply(call, "org.freedesktop.DBus.Error.InvalidArgs",
                       "Init came without the data stream's descriptor");
  }
  DescriptorStream stream(fd);
  // Replaces the picture of an earlier Init even when this read fails, so a later Frame cannot
  // hand out the old one.
  picture_ = read_stream_picture(stream, ByteOrder::UYVY, address_space_budget());
  ::close(fd);
  if (picture_.status != StreamStatus::DONE)
    return error_reply(call, error_name(picture_.status), stream_failure(picture_));

  const Geometry &g = picture_.geometry();
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
  // Keys are glycin's field names; transformations_applied is required.
  g_variant_builder_add(&details, "{sv}", "format_name", g_variant_new_string(FORMAT_NAME));
  g_variant_builder_add(&details, "{sv}", "transformations_applied", g_variant_new_boolean(FALSE));
  GDBusMessage *reply = g_dbus_message_new_method_reply(call);
  // g_variant_new consumes the details builder and the message takes over the floating body, so
  // neither is freed here. The doubled parentheses make the body a tuple holding one structure.
  g_dbus_message_set_body(reply, g_variant_new("((uua{sv}))", guint32(picture_width(g)),
                                               guint32(picture_height(g)), &details));
  return reply;
}

GDBusMessage *LoaderService::frame(GDBusMessage *call) {
  if (picture_.status != StreamStatus::DONE)
    return error_reply(call, "org.gnome.glycin.Error.LoadingError",
                       "No picture: Frame came before a successful Init");
  const Geometry &g = picture_.geometry();
  GUnixFDList *list = g_unix_fd_list_new();
  GError *failure = nullptr;
  // Appending duplicates the descriptor, so picture_ keeps its own and Frame can be answered
  // again. The index returned, 0 in this fresh list, is what the body carries as its handle.
  const gint index = g_unix_fd_list_append(list, picture_.frame.get(), &failure);
  if (index < 0) {
    const std::string text = std::string("Could not pass the frame: ") + failure->message;
    g_error_free(failure);
    g_object_unref(list);
    return error_reply(call, "org.gnome.glycin.Error.InternalLoaderError", text);
  }
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
  GDBusMessage *reply = g_dbus_message_new_method_reply(call);
  // The arguments are variadic, so each must have exactly the width its format letter names; a
  // plain 0 for the 64-bit t would be misread. The third number is the row stride without padding:
  // 3,000 bytes for a width of 1,000.
  g_dbus_message_set_body(
      reply, g_variant_new("((uuuuh(tu)a{sv}))", guint32(picture_width(g)),
                           guint32(picture_height(g)), guint32(picture_width(g) * 3),
                           MEMORY_FORMAT_R8G8B8, index, guint64(0), guint32(0), &details));
  // The message takes its own reference to the list, so ours is dropped right after.
  g_dbus_message_set_unix_fd_list(reply, list);
  g_object_unref(list);
  return reply;
}

}  // namespace rawyuv::viewers
