// The last-used values of each procedure: GIMP keeps them between calls of
// one session (the PDB data store), and the plug-in keeps the last
// confirmed ones across restarts in a file of GIMP's profile,
// <gimp_directory>/<procedure>.last, which GIMP 2.10 itself would forget.
#pragma once

#include "gimp2/settings.h"

// Copies the block stored under proc over vals: the session's, else the
// one kept from an earlier session. A block that is not exactly 28 bytes
// long is ignored and vals stay as they are; a 28-byte block has its
// fields brought into range. Both cases print a console line.
void fetch_stored_vals(const char *proc, RawYuvVals *vals);

// Stores vals for the session and keeps them for the next.
void store_vals(const char *proc, const RawYuvVals &vals);
