/*
 * Sets a log handler for libgimp's warnings that swallows those ending in the broken-pipe text and
 * hands the others to GLib's default handler.
 */
#include "gimp3/quiet_exit.h"

#include <glib.h>

namespace rawyuv::gimp3 {

namespace {

constexpr char BROKEN_PIPE[] = "gimp_flush(): error: Broken pipe";

void libgimp_warning(const gchar *domain, GLogLevelFlags level, const gchar *message,
                     gpointer /*unused*/) {
  // Matched at the end, so a prefix before the text does no harm.
  if (message != nullptr && g_str_has_suffix(message, BROKEN_PIPE))
    return;
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void drop_broken_pipe_after_result() {
  g_log_set_handler("LibGimp", GLogLevelFlags(G_LOG_LEVEL_WARNING), libgimp_warning, nullptr);
}

}  // namespace rawyuv::gimp3
