/*
 * Speaks D-Bus over a raw stream socket: a text handshake, then whole binary messages with file
 * descriptors beside them. Incoming bytes and descriptors gather in two queues, pending_ and
 * descriptors_, which fill extends and read_line and receive consume from the front. Because both
 * readers share pending_, bytes that arrive behind a handshake line are still there for the next
 * reader. authenticate has to succeed before receive or send is used, since the peer expects text
 * lines until BEGIN.
 */
#include "viewers/glycin/peer_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gio/gunixfdlist.h>

namespace rawyuv::viewers {

namespace {

// Descriptors one recvmsg takes at most; a message of glycin's carries one.
constexpr int MAX_DESCRIPTORS = 16;
// A D-Bus message's fixed header: enough for g_dbus_message_bytes_needed.
constexpr size_t FIXED_HEADER = 16;
// The longest message D-Bus allows.
constexpr gssize MAX_MESSAGE = 128 * 1024 * 1024;

// Reads errno, so it belongs directly after the failed call, before another call can change it.
std::string errno_text(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PeerConnection::PeerConnection(int fd) : fd_(fd) {
  // On a non-blocking socket an idle moment would come back as EAGAIN, which fill and the send
  // methods treat as a failure.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0)
    ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

PeerConnection::~PeerConnection() {
  // Whatever is still queued was claimed by no message, so it is closed here.
  for (const int fd : descriptors_)
    ::close(fd);
  ::close(fd_);
}

int64_t PeerConnection::fill(std::string *error) {
  uint8_t bytes[64 * 1024];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MAX_DESCRIPTORS)];
  iovec io{bytes, sizeof bytes};
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t n;
  do
    n = ::recvmsg(fd_, &header, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = errno_text("Could not read from glycin");
    return -1;
  }
  for (cmsghdr *c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
      continue;
    // cmsg_len counts the control header too. With a 16-byte header and 4-byte ints, a length of
    // 20 gives (20 - 16) / 4 = 1 descriptor.
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      // Queued before the truncation check below, so that descriptors received with a truncated
      // message still have an owner and the destructor closes them.
      descriptors_.push_back(fd);
    }
  }
  if ((header.msg_flags & MSG_CTRUNC) != 0) {
    *error = "glycin sent more descriptors than a message holds";
    return -1;
  }
  // At the end of the stream n is 0: nothing is added and the caller sees 0.
  pending_.insert(pending_.end(), bytes, bytes + n);
  return n;
}

bool PeerConnection::send_line(const std::string &line, std::string *error) {
  const char *p = line.data();
  size_t left = line.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *error = errno_text("Could not write to glycin");
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

bool PeerConnection::read_line(std::string *line, std::string *error) {
  for (;;) {
    // The search restarts at the front after each fill, so a line end split between two reads,
    // '\r' in one and '\n' in the next, is still found. Writing the bound as i + 1 keeps it from
    // wrapping on an empty buffer.
    for (size_t i = 0; i + 1 < pending_.size(); ++i) {
      if (pending_[i] == '\r' && pending_[i + 1] == '\n') {
        line->assign(pending_.begin(), pending_.begin() + long(i));
        pending_.erase(pending_.begin(), pending_.begin() + long(i) + 2);
        return true;
      }
    }
    // Reached only when the buffer holds no line end; it bounds what a peer that sends none can
    // make this store.
    if (pending_.size() > 4096) {
      *error = "glycin's authentication line is too long";
      return false;
    }
    const int64_t n = fill(error);
    if (n <= 0) {
      if (n == 0)
        *error = "glycin closed the connection during authentication";
      return false;
    }
  }
}

bool PeerConnection::authenticate(std::string *error) {
  std::string reply;
  // A nul byte first (the credentials byte), then ANONYMOUS with a trace.
  if (!send_line(std::string(1, '\0') + "AUTH ANONYMOUS 7261772d7975762d343232\r\n", error) ||
      !read_line(&reply, error))
    return false;
  if (reply.compare(0, 3, "OK ") != 0) {
    *error = "glycin refused the authentication: " + reply;
    return false;
  }
  if (!send_line("NEGOTIATE_UNIX_FD\r\n", error) || !read_line(&reply, error))
    return false;
  if (reply != "AGREE_UNIX_FD") {
    *error = "glycin passes no descriptors: " + reply;
    return false;
  }
  // BEGIN has no answer: what the peer sends next is already a binary message, so no line may be
  // read here.
  return send_line("BEGIN\r\n", error);
}

GDBusMessage *PeerConnection::receive(std::string *error) {
  error->clear();
  for (;;) {
    // The fixed header holds the lengths of the header fields and the body. For example, 61 bytes
    // of fields and a body of 8 need 16 + 61 = 77, padded to 80, plus 8 = 88 bytes.
    if (pending_.size() >= FIXED_HEADER) {
      GError *failure = nullptr;
      const gssize needed = g_dbus_message_bytes_needed(pending_.data(), FIXED_HEADER, &failure);
      if (needed < 0 || needed > MAX_MESSAGE) {
        *error = std::string("glycin sent no D-Bus message: ") +
                 (failure != nullptr ? failure->message : "too long");
        g_clear_error(&failure);
        return nullptr;
      }
      if (pending_.size() >= size_t(needed)) {
        GDBusMessage *message = g_dbus_message_new_from_blob(
            pending_.data(), gsize(needed), G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING, &failure);
        pending_.erase(pending_.begin(), pending_.begin() + needed);
        if (message == nullptr) {
          *error = std::string("glycin sent a message GDBus cannot read: ") + failure->message;
          g_error_free(failure);
          return nullptr;
        }
        const uint32_t wanted = g_dbus_message_get_num_unix_fds(message);
        // Descriptors arrive no later than the bytes they were sent with, so once the message is
        // whole a shortage is an error, not a reason to wait. A surplus stays queued for later
        // messages.
        if (wanted > descriptors_.size()) {
          *error = "a message of glycin's lacks the descriptors it names";
          g_object_unref(message);
          return nullptr;
        }
        if (wanted > 0) {
          GUnixFDList *list = g_unix_fd_list_new();
          for (uint32_t i = 0; i < wanted; ++i) {
            // The list stores a duplicate, so the received descriptor is closed here and leaves
            // the queue. Taking from the front keeps the order that the message's handle indexes
            // refer to.
            g_unix_fd_list_append(list, descriptors_.front(), nullptr);
            ::close(descriptors_.front());
            descriptors_.pop_front();
          }
          g_dbus_message_set_unix_fd_list(message, list);
          // The message holds its own reference to the list.
          g_object_unref(list);
        }
        return message;
      }
    }
    const int64_t n = fill(error);
    if (n < 0)
      return nullptr;
    // A close between messages leaves *error empty, as cleared on entry, which is how the caller
    // tells a normal end from a failure.
    if (n == 0) {
      if (!pending_.empty())
        *error = "glycin closed the connection within a message";
      return nullptr;
    }
  }
}

bool PeerConnection::send(GDBusMessage *message, std::string *error) {
  // Counted up before use, so the first serial is 1: D-Bus forbids 0. It must be set before
  // marshalling, which writes it into the blob.
  g_dbus_message_set_serial(message, ++serial_);
  GError *failure = nullptr;
  gsize size = 0;
  guchar *blob =
      g_dbus_message_to_blob(message, &size, G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING, &failure);
  if (blob == nullptr) {
    *error = std::string("GDBus cannot write the reply: ") + failure->message;
    g_error_free(failure);
    return false;
  }
  // The list and its array still belong to the message, so neither is freed here.
  GUnixFDList *list = g_dbus_message_get_unix_fd_list(message);
  const gint count = list != nullptr ? g_unix_fd_list_get_length(list) : 0;
  const gint *fds = list != nullptr ? g_unix_fd_list_peek_fds(list, nullptr) : nullptr;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MAX_DESCRIPTORS)];
  size_t sent = 0;
  // Checked before the loop because `control` has room for only MAX_DESCRIPTORS.
  bool ok = count <= MAX_DESCRIPTORS;
  if (!ok)
    *error = "a reply with too many descriptors";
  while (ok && sent < size) {
    iovec io{blob + sent, size - sent};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    // The descriptors go with the message's first byte.
    if (sent == 0 && count > 0) {
      header.msg_control = control;
      // The buffer length includes the trailing padding and cmsg_len does not: for one descriptor
      // on 64-bit Linux, 24 against 20.
      header.msg_controllen = CMSG_SPACE(sizeof(int) * size_t(count));
      std::memset(control, 0, sizeof control);
      cmsghdr *c = CMSG_FIRSTHDR(&header);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * size_t(count));
      std::memcpy(CMSG_DATA(c), fds, sizeof(int) * size_t(count));
    }
    const ssize_t n = ::sendmsg(fd_, &header, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *error = errno_text("Could not write to glycin");
      ok = false;
      break;
    }
    // After a partial write the loop sends the rest without control data; attaching it again would
    // pass the descriptors twice.
    sent += size_t(n);
  }
  g_free(blob);
  return ok;
}

}  // namespace rawyuv::viewers
