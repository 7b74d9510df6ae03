// Registers the procedures with GIMP, binds them to the file extensions
// and registers the plug-in's help page. GIMP asks for this once, when it
// first meets the plug-in.
#include <string>

#include "core/dialogs/help_domain.h"
#include "core/texts/plugin_texts.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "gimp2/entry.h"
#include "gimp2/procedures.h"
#include "gimp2/thumbnail_procedure.h"

namespace rawyuv::gimp2 {

namespace {

// GimpParamDef's name and description are gchar *, not const, so the
// literals are cast; libgimp only reads them.
GimpParamDef load_args[] = {
    {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
     const_cast<gchar *>("Interactive, non-interactive")},
    {GIMP_PDB_STRING, const_cast<gchar *>("filename"),
     const_cast<gchar *>("The name of the file to load")},
    {GIMP_PDB_STRING, const_cast<gchar *>("raw-filename"), const_cast<gchar *>("The name entered")},
};

GimpParamDef load_return_vals[] = {
    {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Output image")},
};

GimpParamDef load_raw_args[] = {
    {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
     const_cast<gchar *>("Interactive, non-interactive")},
    {GIMP_PDB_STRING, const_cast<gchar *>("filename"),
     const_cast<gchar *>("The name of the file to load")},
    {GIMP_PDB_STRING, const_cast<gchar *>("raw-filename"), const_cast<gchar *>("The name entered")},
    {GIMP_PDB_INT32, const_cast<gchar *>("width"),
     const_cast<gchar *>(texts::WIDTH_EXACT_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("height"),
     const_cast<gchar *>(texts::HEIGHT_EXACT_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-x"),
     const_cast<gchar *>(texts::SUBIMAGES_X_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-y"),
     const_cast<gchar *>(texts::SUBIMAGES_Y_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("raw-type"),
     const_cast<gchar *>(texts::RAW_TYPE_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("num-processors"),
     const_cast<gchar *>(texts::PROCESSORS_EXACT_BLURB)},
};

static_assert(G_N_ELEMENTS(load_raw_args) == LOAD_RAW_PARAM_COUNT, "the dispatcher counts on 9");

GimpParamDef save_args[] = {
    {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
     const_cast<gchar *>("Interactive, non-interactive")},
    {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Input image")},
    {GIMP_PDB_DRAWABLE, const_cast<gchar *>("drawable"), const_cast<gchar *>("Drawable to save")},
    {GIMP_PDB_STRING, const_cast<gchar *>("filename"),
     const_cast<gchar *>("The name of the file to save the image in")},
    {GIMP_PDB_STRING, const_cast<gchar *>("raw-filename"), const_cast<gchar *>("The name entered")},
    {GIMP_PDB_INT32, const_cast<gchar *>("raw-type"),
     const_cast<gchar *>(texts::RAW_TYPE_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-x"),
     const_cast<gchar *>(texts::SUBIMAGES_X_BLURB)},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-y"),
     const_cast<gchar *>(texts::SUBIMAGES_Y_BLURB)},
};

static_assert(G_N_ELEMENTS(save_args) == SAVE_PARAM_COUNT, "the dispatcher counts on 8");

}  // namespace

void query(void) {
  gimp_install_procedure(LOAD_PROC, texts::LOAD_BLURB, texts::LOAD_HELP, texts::AUTHOR,
                         texts::AUTHOR, texts::DATE, texts::LOAD_MENU_LABEL, nullptr, GIMP_PLUGIN,
                         G_N_ELEMENTS(load_args), G_N_ELEMENTS(load_return_vals), load_args,
                         load_return_vals);
  gimp_register_load_handler(LOAD_PROC, RAW_YUV_EXTENSIONS, "");
  // The desktop's type (desktop/file-raw-yuv-422.xml): GIMP names the files by it
  // and its thumbnails carry it.
  gimp_register_file_handler_mime(LOAD_PROC, texts::MIME_TYPE);
  install_thumbnail_procedure(LOAD_PROC);

  // Scripts call this one by name. A handler without extensions, it is
  // never chosen for a file by GIMP itself, but only as the file type
  // chosen in the Open dialog, where it asks for the geometry of every file.
  gimp_install_procedure(LOAD_RAW_PROC, texts::LOAD_RAW_BLURB, texts::LOAD_RAW_HELP,
                         texts::AUTHOR, texts::AUTHOR, texts::DATE, texts::LOAD_ASKING_MENU_LABEL,
                         nullptr, GIMP_PLUGIN, G_N_ELEMENTS(load_raw_args),
                         G_N_ELEMENTS(load_return_vals), load_raw_args, load_return_vals);
  gimp_register_load_handler(LOAD_RAW_PROC, "", "");

  gimp_install_procedure(SAVE_PROC, texts::SAVE_BLURB, texts::SAVE_HELP, texts::AUTHOR,
                         texts::AUTHOR, texts::DATE, "Raw image data", "GRAY, RGB, RGBA",
                         GIMP_PLUGIN, G_N_ELEMENTS(save_args), 0, save_args, nullptr);
  gimp_register_save_handler(SAVE_PROC, RAW_YUV_EXTENSIONS, "");
  gimp_register_file_handler_mime(SAVE_PROC, texts::MIME_TYPE);

  // The dialogs' Help opens the plug-in's own page, beside the executable.
  const std::string help_uri = help_domain_uri(gimp_get_progname());
  if (!help_uri.empty())
    gimp_plugin_help_register(HELP_DOMAIN, help_uri.c_str());
}

}  // namespace rawyuv::gimp2
