#include "gimp2/settings_store.h"

#include <cstring>
#include <string>

#include <libgimp/gimp.h>

namespace rawyuv::gimp2 {

namespace {

std::string kept_path(const char *proc) {
  gchar *name = g_strconcat(proc, ".last", nullptr);
  gchar *path = g_build_filename(gimp_directory(), name, nullptr);
  std::string out = path;
  g_free(path);
  g_free(name);
  return out;
}

// Writes a block for `key` into the profile, whole or not at all (a
// temporary file renamed over the old).
void keep_block(const char *key, const void *data, gsize size) {
  GError *error = nullptr;
  if (!g_file_set_contents(kept_path(key).c_str(), static_cast<const gchar *>(data),
                           gssize(size), &error)) {
    g_printerr("%s: could not keep the values for the next session: %s\n", key,
               error->message);
    g_error_free(error);
  }
}

// Any script can store a block, and anyone can write the kept file: the
// length is checked before anything is copied, and the fields are brought
// into range.
void take_block(const char *proc, const void *data, gsize size, RawYuvVals *vals) {
  if (size != sizeof(RawYuvVals)) {
    g_printerr("%s: ignoring stored values of %d bytes (expected %d)\n", proc, int(size),
               int(sizeof(RawYuvVals)));
    return;
  }
  RawYuvVals stored;
  memcpy(&stored, data, sizeof stored);
  if (sanitize_vals(&stored))
    g_printerr("%s: stored values out of range were corrected\n", proc);
  *vals = stored;
}

void fetch_kept_vals(const char *proc, RawYuvVals *vals) {
  gchar *contents = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(kept_path(proc).c_str(), &contents, &size, nullptr))
    return;
  take_block(proc, contents, size, vals);
  g_free(contents);
}

}  // namespace

void fetch_stored_vals(const char *proc, RawYuvVals *vals) {
  // gimp_procedural_db_get_data copies whatever length a script stored, so
  // the length is asked first.
  const gint size = gimp_procedural_db_get_data_size(proc);
  if (size <= 0) {
    fetch_kept_vals(proc, vals);
    return;
  }
  if (size != static_cast<gint>(sizeof(RawYuvVals))) {
    take_block(proc, nullptr, gsize(size), vals);
    return;
  }
  RawYuvVals stored;
  if (gimp_procedural_db_get_data(proc, &stored))
    take_block(proc, &stored, sizeof stored, vals);
}

void store_vals(const char *proc, const RawYuvVals &vals) {
  gimp_procedural_db_set_data(proc, &vals, sizeof(vals));
  keep_block(proc, &vals, sizeof vals);
}

bool fetch_open_known_sizes() {
  gint32 choice = 0;
  const gint size = gimp_procedural_db_get_data_size(OPEN_KNOWN_SIZES_KEY);
  if (size == static_cast<gint>(sizeof choice)) {
    gimp_procedural_db_get_data(OPEN_KNOWN_SIZES_KEY, &choice);
    return choice == 1;
  }
  if (size > 0)
    return false;
  gchar *contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents(kept_path(OPEN_KNOWN_SIZES_KEY).c_str(), &contents, &length, nullptr)) {
    if (length == sizeof choice)
      memcpy(&choice, contents, sizeof choice);
    g_free(contents);
  }
  return choice == 1;
}

void store_open_known_sizes(bool open_known_sizes) {
  const gint32 choice = open_known_sizes ? 1 : 0;
  gimp_procedural_db_set_data(OPEN_KNOWN_SIZES_KEY, &choice, sizeof choice);
  keep_block(OPEN_KNOWN_SIZES_KEY, &choice, sizeof choice);
}

}  // namespace rawyuv::gimp2
