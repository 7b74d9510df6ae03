/*
 * Reports the failure under GLib's general file error code; a null display_name shows as an empty
 * name.
 */
#include "core/dialogs/no_display.h"

namespace rawyuv {

Reason no_display_reason(const char *display_name) {
  return {G_FILE_ERROR_FAILED,
          format_text("Could not open a display for the dialog of '%s'; without one, call with "
                      "RUN-NONINTERACTIVE or RUN-WITH-LAST-VALS",
                      display_name != nullptr ? display_name : "")};
}

}  // namespace rawyuv
