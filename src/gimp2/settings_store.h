// The last-used values of each procedure: GIMP keeps them between calls of
// one session (the PDB data store), and the plug-in keeps the last
// confirmed ones across restarts in a file of GIMP's profile,
// <gimp_directory>/<procedure>.last, which GIMP 2.10 itself would forget.
#pragma once

#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// Copies the block stored under proc over vals: the session's, else the
// one kept from an earlier session. A block that is not exactly 28 bytes
// long is ignored and vals stay as they are; a 28-byte block has its
// fields brought into range. Both cases print a console line.
void fetch_stored_vals(const char *proc, RawYuvVals *vals);

// Stores vals for the session and keeps them for the next.
void store_vals(const char *proc, const RawYuvVals &vals);

// Whether an interactive load by extension opens a file whose size gives
// its geometry without the dialog: the load dialog's choice, kept like the
// record (for the session and for the next) but apart from it, under its
// own name (OPEN_KNOWN_SIZES_KEY), so that the 28-byte record that scripts
// and stored profiles rely on stays as it is. Off until chosen; a stored
// value that is not one 32-bit integer reads as off.
constexpr const char OPEN_KNOWN_SIZES_KEY[] = "file-raw-yuv-422-load-open-known-sizes";
bool fetch_open_known_sizes();
void store_open_known_sizes(bool open_known_sizes);

}  // namespace rawyuv::gimp2
