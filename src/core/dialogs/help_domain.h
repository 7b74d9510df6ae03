// Where the plug-in's own help page lives: in a folder beside its
// executable, in the layout GIMP's help system reads (en/gimp-help.xml,
// which maps the dialogs' help ids to en/index.html). Both shells register
// it with GIMP as the help domain of the plug-in, so that the dialogs' Help
// opens it.
#pragma once

#include <string>

namespace rawyuv {

constexpr char HELP_DOMAIN[] = "file-raw-yuv-422";
constexpr char HELP_FOLDER_NAME[] = "file-raw-yuv-422-help";

// The file URI of the folder HELP_FOLDER_NAME beside the executable at
// `executable` (an absolute path, as GIMP starts plug-ins); "" when there
// is no path or it makes no URI.
std::string help_domain_uri(const char *executable);

}  // namespace rawyuv
