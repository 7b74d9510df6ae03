#include "gimp2/preview_load.h"

#include <cstring>
#include <string>

namespace rawyuv::gimp2 {

namespace {

// Held by GIMP for its session, as the procedures' own data is.
constexpr const char *NOTE = "file-raw-yuv-422-load-thumb-no-geometry";

std::string taken_note() {
  const gint bytes = gimp_get_data_size(NOTE);
  if (bytes <= 1)
    return "";
  std::string note(static_cast<size_t>(bytes), '\0');
  gimp_get_data(NOTE, &note[0]);
  note.resize(strnlen(note.data(), note.size()));
  const char nothing = '\0';
  gimp_set_data(NOTE, &nothing, 1);
  return note;
}

// GIMP's own loads of a file name it by its URI; a name that is no
// absolute path has none.
bool is_uri_of(const gchar *raw_filename, const gchar *filename) {
  if (raw_filename == nullptr || filename == nullptr)
    return false;
  gchar *uri = g_filename_to_uri(filename, nullptr, nullptr);
  const bool same = uri != nullptr && strcmp(uri, raw_filename) == 0;
  g_free(uri);
  return same;
}

}  // namespace

void note_preview_without_geometry(const gchar *filename) {
  gimp_set_data(NOTE, filename, strlen(filename) + 1);
}

bool is_preview_load_after_note(GimpRunMode run_mode, const gchar *filename,
                                const gchar *raw_filename) {
  if (run_mode != GIMP_RUN_NONINTERACTIVE || filename == nullptr)
    return false;
  const std::string note = taken_note();
  return !note.empty() && note == filename && is_uri_of(raw_filename, filename);
}

}  // namespace rawyuv::gimp2
