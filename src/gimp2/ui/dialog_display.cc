#include "gimp2/ui/dialog_display.h"

#include <gtk/gtk.h>
#include <libgimp/gimp.h>

namespace rawyuv::gimp2 {

gboolean dialog_display_available(void) {
  // The same display and program name gimp_ui_init would take; once GTK is
  // initialised here, gimp_ui_init's own initialisation finds it done.
  g_set_prgname("file-raw-yuv-422");
  const gchar *display_name = gimp_display_name();
  if (display_name != nullptr && *display_name != '\0')
    g_setenv("DISPLAY", display_name, TRUE);
  // The time of the user's action, which lets the window manager give the
  // dialog the focus; GTK reads it only when it opens the display.
  if (gimp_user_time() != 0) {
    gchar *startup_id = g_strdup_printf("_TIME%u", gimp_user_time());
    g_setenv("DESKTOP_STARTUP_ID", startup_id, TRUE);
    g_free(startup_id);
  }
  return gtk_init_check(nullptr, nullptr);
}

}  // namespace rawyuv::gimp2
