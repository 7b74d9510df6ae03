#include "pictures/picture_writer.h"

// Skeleton: the writers follow.
bool write_picture(ByteSink &, PictureFormat format, const RgbPicture &, const WriteOptions &,
                   const char *display_name, Reason *why) {
  *why = {G_FILE_ERROR_FAILED, format_text("Could not write '%s': no %s writer yet", display_name,
                                           picture_format_name(format))};
  return false;
}
