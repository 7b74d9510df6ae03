#include "pictures/picture_reader.h"

// Skeleton: the readers follow.
bool read_picture(const char *path, RgbPicture *, Reason *why) {
  *why = {G_FILE_ERROR_FAILED, format_text("Could not read '%s': no reader yet", path)};
  return false;
}
