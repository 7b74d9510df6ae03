// Whether the dialogs can be shown at all. gimp_ui_init ends the process
// when no display can be opened (a batch GIMP without DISPLAY, say), so the
// dispatcher asks first and fails the call with a message instead.
#pragma once

#include <glib.h>

namespace rawyuv::gimp2 {

// Opens the display the dialogs would use: GIMP's own, or $DISPLAY when
// GIMP names none. TRUE when it could be opened; GTK is then initialised.
gboolean dialog_display_available(void);

}  // namespace rawyuv::gimp2
