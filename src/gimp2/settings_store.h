// The last-used values GIMP keeps for each procedure between calls.
#pragma once

#include "gimp2/settings.h"

// Copies the block stored under proc over vals. A block that is not exactly
// 28 bytes long is ignored and vals stay as they are; a 28-byte block has
// its fields brought into range. Both cases print a console line.
void fetch_stored_vals(const char *proc, RawYuvVals *vals);

void store_vals(const char *proc, const RawYuvVals &vals);
