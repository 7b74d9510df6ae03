#include "gimp2/settings_store.h"

#include <libgimp/gimp.h>

void fetch_stored_vals(const char *proc, RawYuvVals *vals) {
  // gimp_procedural_db_get_data copies whatever length a script stored, so
  // the length is checked before anything is copied.
  const gint size = gimp_procedural_db_get_data_size(proc);
  if (size <= 0)
    return;
  if (size != static_cast<gint>(sizeof(RawYuvVals))) {
    g_printerr("%s: ignoring stored values of %d bytes (expected %d)\n", proc, size,
               static_cast<int>(sizeof(RawYuvVals)));
    return;
  }
  RawYuvVals stored;
  if (!gimp_procedural_db_get_data(proc, &stored))
    return;
  if (sanitize_vals(&stored))
    g_printerr("%s: stored values out of range were corrected\n", proc);
  *vals = stored;
}

void store_vals(const char *proc, const RawYuvVals &vals) {
  gimp_procedural_db_set_data(proc, &vals, sizeof(vals));
}
