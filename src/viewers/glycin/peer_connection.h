// The loader's end of glycin's peer-to-peer D-Bus connection: the socket
// glycin gives as standard input, authenticated as a client with the
// ANONYMOUS mechanism and unix descriptor passing, the only ones glycin's
// server accepts. Messages are GDBus's own (GDBusMessage, marshalled with
// g_dbus_message_to_blob and read with g_dbus_message_new_from_blob); the
// transport is recvmsg/sendmsg with SCM_RIGHTS on the descriptor itself,
// because GSocket examines a descriptor with getsockopt and getsockname,
// which glycin's seccomp filter kills the process for.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace rawyuv::viewers {

class PeerConnection {
 public:
  // Takes over `fd` (a connected stream socket; made blocking).
  explicit PeerConnection(int fd);
  PeerConnection(const PeerConnection &) = delete;
  PeerConnection &operator=(const PeerConnection &) = delete;
  ~PeerConnection();

  // The SASL exchange up to BEGIN. False with *error set when the server
  // refuses or the socket fails.
  bool authenticate(std::string *error);

  // The next whole message with the descriptors it carries attached (its
  // GUnixFDList); null at the end of the connection (*error empty) or on a
  // failure (*error says what). The caller owns the message.
  GDBusMessage *receive(std::string *error);

  // Sends `message` with the descriptors of its GUnixFDList, giving it the
  // next serial. False with *error set on a failure.
  bool send(GDBusMessage *message, std::string *error);

 private:
  // Reads more bytes (and descriptors) into the buffer; 0 at the end.
  int64_t fill(std::string *error);
  bool send_line(const std::string &line, std::string *error);
  bool read_line(std::string *line, std::string *error);

  int fd_;
  std::vector<uint8_t> pending_;
  std::deque<int> descriptors_;
  uint32_t serial_ = 0;
};

}  // namespace rawyuv::viewers
