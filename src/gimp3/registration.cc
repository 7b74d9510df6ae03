#include "gimp3/registration.h"

#include <string>

#include "core/dialogs/help_domain.h"
#include "core/format/geometry.h"
#include "core/pixels/pixel_rows.h"
#include "core/texts/plugin_texts.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "gimp3/export_run.h"
#include "gimp3/host.h"
#include "gimp3/load_run.h"
#include "gimp3/procedures.h"

namespace rawyuv::gimp3 {

namespace {

constexpr char WIDTH_BLURB[] =
    "Width of one sub-image in pixels; 0 (with height 0): width, height and matrix guessed "
    "from the file's size";
constexpr char HEIGHT_BLURB[] =
    "Height of one sub-image in pixels; 0 (with width 0): guessed from the file's size";

constexpr char LOAD_ASKING_BLURB[] =
    "Load raw YUV422 (YCbCr) images, asking for the geometry of every file";
constexpr char LOAD_ASKING_HELP[] =
    "file-raw-yuv-422-load as a file type to choose in GIMP's Open dialog: it has no "
    "extension of its own, and RUN-INTERACTIVE shows the load dialog for every file, also "
    "where file-raw-yuv-422-load would open a file of a known size without asking. Its "
    "arguments are file-raw-yuv-422-load's.";

// GIMP 3's procedure dialogs want a mnemonic in every label: the 2.10
// labels with one added, which shows only while Alt is held.
constexpr char LABEL_PROCESSORS[] = "Number of _Processors:";
constexpr char LABEL_SUBIMAGES_X[] = "SubImages_X:";
constexpr char LABEL_SUBIMAGES_Y[] = "SubImages_Y:";
constexpr char LABEL_PRECISION[] = "Pr_ecision:";

constexpr char PRECISION_BLURB[] =
    "0: 8-bit integer R'G'B', clipped to the RGB cube and rounded, as the plug-in in GIMP 2.10 "
    "loads; 1: 32-bit floating point R'G'B' that keeps every value of the file, out-of-gamut "
    "colours included, so that an export writes back the file's own bytes wherever the "
    "picture was not edited";

// The documentation, the authors and the format's name of every procedure.
void describe(GimpProcedure *procedure, const char *blurb, const char *help) {
  gimp_procedure_set_documentation(procedure, blurb, help, gimp_procedure_get_name(procedure));
  gimp_procedure_set_attribution(procedure, texts::AUTHOR, texts::AUTHOR, texts::DATE);
  gimp_file_procedure_set_format_name(GIMP_FILE_PROCEDURE(procedure), FORMAT_NAME);
}

// Described, and chosen by GIMP for the files of the format.
void document(GimpProcedure *procedure, const char *blurb, const char *help) {
  describe(procedure, blurb, help);
  gimp_file_procedure_set_extensions(GIMP_FILE_PROCEDURE(procedure), RAW_YUV_EXTENSIONS);
  // The desktop's type (desktop/file-raw-yuv-422.xml): GIMP names the files by it.
  gimp_file_procedure_set_mime_types(GIMP_FILE_PROCEDURE(procedure), texts::MIME_TYPE);
}

// The sub-image matrix and the byte order, which both procedures take.
void add_matrix_arguments(GimpProcedure *procedure) {
  gimp_procedure_add_int_argument(procedure, ARG_SUBIMAGES_X, LABEL_SUBIMAGES_X,
                                  texts::SUBIMAGES_X_BLURB, 1, MAX_SUBIMAGES, 1,
                                  G_PARAM_READWRITE);
  gimp_procedure_add_int_argument(procedure, ARG_SUBIMAGES_Y, LABEL_SUBIMAGES_Y,
                                  texts::SUBIMAGES_Y_BLURB, 1, MAX_SUBIMAGES, 1,
                                  G_PARAM_READWRITE);
}

void add_raw_type_argument(GimpProcedure *procedure) {
  gimp_procedure_add_int_argument(procedure, ARG_RAW_TYPE, texts::LABEL_BYTE_ORDER,
                                  texts::RAW_TYPE_BLURB, raw_type_of(ByteOrder::UYVY),
                                  raw_type_of(ByteOrder::YUYV), raw_type_of(ByteOrder::UYVY),
                                  G_PARAM_READWRITE);
}

// The load's arguments, in the order of the 2.10 load-raw procedure's
// parameters.
void add_load_arguments(GimpProcedure *procedure) {
  const gint side = gint(MAX_PICTURE_SIDE);
  gimp_procedure_add_int_argument(procedure, ARG_WIDTH, texts::LABEL_WIDTH, WIDTH_BLURB, 0, side,
                                  0, G_PARAM_READWRITE);
  gimp_procedure_add_int_argument(procedure, ARG_HEIGHT, texts::LABEL_HEIGHT, HEIGHT_BLURB, 0,
                                  side, 0, G_PARAM_READWRITE);
  add_matrix_arguments(procedure);
  add_raw_type_argument(procedure);
  gimp_procedure_add_int_argument(procedure, ARG_PROCESSORS, LABEL_PROCESSORS,
                                  texts::TOOLTIP_PROCESSORS, 1, MAX_PROCESSORS,
                                  default_processors(), G_PARAM_READWRITE);
  // An integer, as the byte order: GIMP 3.0's gimp-file-load hands a
  // choice argument an empty string, which it then refuses as out of range.
  gimp_procedure_add_int_argument(procedure, ARG_PRECISION, LABEL_PRECISION, PRECISION_BLURB,
                                  gint(Precision::U8), gint(Precision::FLOAT),
                                  gint(Precision::U8), G_PARAM_READWRITE);
}

}  // namespace

GimpProcedure *make_load_procedure(GimpPlugIn *plug_in) {
  GimpProcedure *procedure =
      gimp_load_procedure_new(plug_in, LOAD_PROC, GIMP_PDB_PROC_TYPE_PLUGIN, run_load,
                              GINT_TO_POINTER(int(LoadDialogUse::MAY_SKIP)), nullptr);
  gimp_procedure_set_menu_label(procedure, texts::LOAD_MENU_LABEL);
  document(procedure, texts::LOAD_BLURB, texts::LOAD_HELP);
  gimp_load_procedure_set_thumbnail_loader(GIMP_LOAD_PROCEDURE(procedure), texts::THUMB_PROC);
  add_load_arguments(procedure);
  gimp_procedure_add_boolean_aux_argument(procedure, ARG_OPEN_KNOWN_SIZES,
                                          texts::LABEL_OPEN_KNOWN_SIZES,
                                          texts::TOOLTIP_OPEN_KNOWN_SIZES, FALSE,
                                          G_PARAM_READWRITE);
  return procedure;
}

GimpProcedure *make_load_asking_procedure(GimpPlugIn *plug_in) {
  GimpProcedure *procedure =
      gimp_load_procedure_new(plug_in, LOAD_ASKING_PROC, GIMP_PDB_PROC_TYPE_PLUGIN, run_load,
                              GINT_TO_POINTER(int(LoadDialogUse::ALWAYS)), nullptr);
  gimp_procedure_set_menu_label(procedure, texts::LOAD_ASKING_MENU_LABEL);
  describe(procedure, LOAD_ASKING_BLURB, LOAD_ASKING_HELP);
  add_load_arguments(procedure);
  return procedure;
}

GimpProcedure *make_export_procedure(GimpPlugIn *plug_in) {
  GimpProcedure *procedure = gimp_export_procedure_new(
      plug_in, EXPORT_PROC, GIMP_PDB_PROC_TYPE_PLUGIN, FALSE, run_export, nullptr, nullptr);
  gimp_procedure_set_image_types(procedure, "RGB*, GRAY*, INDEXED*");
  // Not 2.10's "Raw image data", which is GIMP 3's own raw exporter's label in
  // the same list of file types.
  gimp_procedure_set_menu_label(procedure, texts::LOAD_MENU_LABEL);
  document(procedure, texts::SAVE_BLURB, texts::SAVE_HELP);
  // GIMP merges the visible layers and converts gray and indexed images
  // into a copy the plug-in writes, in every run mode: what is written is
  // what the user sees.
  gimp_export_procedure_set_capabilities(
      GIMP_EXPORT_PROCEDURE(procedure),
      GimpExportCapabilities(GIMP_EXPORT_CAN_HANDLE_RGB | GIMP_EXPORT_CAN_HANDLE_ALPHA), nullptr,
      nullptr, nullptr);
  // In the order of the 2.10 save procedure's parameters.
  add_raw_type_argument(procedure);
  add_matrix_arguments(procedure);
  return procedure;
}

void register_help_domain(GimpPlugIn *plug_in) {
  const std::string uri = help_domain_uri(gimp_get_progname());
  if (uri.empty())
    return;
  GFile *folder = g_file_new_for_uri(uri.c_str());
  gimp_plug_in_set_help_domain(plug_in, HELP_DOMAIN, folder);
  g_object_unref(folder);
}

}  // namespace rawyuv::gimp3
