// What a call that needs a dialog says when no display can be opened for
// it, the same in either GIMP.
#pragma once

#include "core/report/reason.h"

namespace rawyuv {

// "Could not open a display for the dialog of 'NAME'; without one, call
// with RUN-NONINTERACTIVE or RUN-WITH-LAST-VALS"
Reason no_display_reason(const char *display_name);

}  // namespace rawyuv
