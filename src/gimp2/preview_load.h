// GIMP 2.10's Open dialog asks the thumbnail procedure for its preview
// and, when that gives none, loads the whole file non-interactively to
// make one (and keeps it in the freedesktop thumbnail cache). For a file
// whose size gives no geometry that load would take the values kept from
// the last interactive load and show a picture of a geometry the file
// never gave. The thumbnail procedure notes the file it found no geometry
// for; the load GIMP's Open dialog makes next for that file (its URI as
// the raw name, which a script's gimp-file-load does not give) is told
// apart by that note and takes no kept values.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp2 {

// From the thumbnail procedure: no geometry for `filename`.
void note_preview_without_geometry(const gchar *filename);

// From the load: whether this call is the Open dialog's whole-file load
// that follows the note for the same file. Takes the note, so that it
// tells one load only.
bool is_preview_load_after_note(GimpRunMode run_mode, const gchar *filename,
                                const gchar *raw_filename);

}  // namespace rawyuv::gimp2
