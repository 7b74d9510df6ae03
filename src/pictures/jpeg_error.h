// libjpeg's errors turned into a longjmp back to the caller's setjmp, with
// the message kept: the reader and the writer share it.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>

namespace rawyuv {

struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// Installs the handler: info.err = install_jpeg_error_jump(&error).
inline void jpeg_error_jump_exit(j_common_ptr info) {
  auto *error = reinterpret_cast<JpegErrorJump *>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

inline jpeg_error_mgr *install_jpeg_error_jump(JpegErrorJump *error) {
  jpeg_error_mgr *manager = jpeg_std_error(&error->manager);
  manager->error_exit = jpeg_error_jump_exit;
  return manager;
}

}  // namespace rawyuv
