/*
 * Builds the file URI of the help folder beside an executable, or an empty string when there is
 * none to give.
 */
#include "core/dialogs/help_domain.h"

#include <glib.h>

namespace rawyuv {

std::string help_domain_uri(const char *executable) {
  // g_filename_to_uri takes absolute paths only.
  if (executable == nullptr || !g_path_is_absolute(executable))
    return "";
  gchar *folder = g_path_get_dirname(executable);
  gchar *help = g_build_filename(folder, HELP_FOLDER_NAME, nullptr);
  gchar *uri = g_filename_to_uri(help, nullptr, nullptr);
  std::string result = uri != nullptr ? uri : "";
  g_free(uri);
  g_free(help);
  g_free(folder);
  return result;
}

}  // namespace rawyuv
