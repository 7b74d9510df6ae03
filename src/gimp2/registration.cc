// Registers both procedures with GIMP and binds them to the file
// extensions. GIMP asks for this once, when it first meets the plug-in.
#include "gimp2/entry.h"
#include "gimp2/procedures.h"

namespace {

constexpr const char AUTHOR[] = "The file-raw-yuv-422 developers";
constexpr const char DATE[] = "Oct 2012";

constexpr const char LOAD_HELP[] =
    "Load raw YCbCr .422 image files that were shot in SILENT mode with Canon EOS Cameras "
    "that are running the free MagicLantern software add on (using raw_type 0:UYVY). "
    "load supports both single images and MagicLantern HiRes images, that are tiled images "
    "built up as a matrix of NxM subimages in one file. "
    "This file load plug-in uses a singlethread and a multithreaded implementation that runs "
    "faster on systems with more than one Processor. (but uses more memory resources than the "
    "singlethreded implementation) "
    "Note that there are other YUV colormodel variants that are not supported here. "
    "Read more about YUV variants at https://en.wikipedia.org/wiki/YUV "
    "Note that there is another plug-in for the GIMP that supports a variety of raw file types at "
    "https://gitlab.gnome.org/GNOME/gimp/-/blob/gimp-2-10/plug-ins/common/file-raw-data.c "
    "(but this does NOT work properly on .422 files written by MagicLantern).";

constexpr const char SAVE_HELP[] =
    "Dump images to disk in raw YCbCr format optionally as single image or tiled as matrix of "
    "subimages (same style as MagicLantern HiRes silent mode pictures)";

// libgimp takes the tables as non-const pointers; it only reads them.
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

constexpr const char LOAD_RAW_HELP[] =
    "Loads a raw YCbCr 4:2:2 file as a matrix of subimages-x by subimages-y sub-images of "
    "width by height pixels each, in the byte order raw-type, exactly as given: unlike "
    "file-raw-yuv-422-load, the size of the file does not choose the geometry. The file must "
    "hold at least width * subimages-x * height * subimages-y * 2 bytes. RUN-INTERACTIVE opens "
    "the load dialog on these values; RUN-WITH-LAST-VALS takes the values of the last "
    "interactive load instead of the parameters.";

GimpParamDef load_raw_args[] = {
    {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
     const_cast<gchar *>("Interactive, non-interactive")},
    {GIMP_PDB_STRING, const_cast<gchar *>("filename"),
     const_cast<gchar *>("The name of the file to load")},
    {GIMP_PDB_STRING, const_cast<gchar *>("raw-filename"), const_cast<gchar *>("The name entered")},
    {GIMP_PDB_INT32, const_cast<gchar *>("width"),
     const_cast<gchar *>("width of one sub-image in pixels, 1 or more.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("height"),
     const_cast<gchar *>("height of one sub-image in pixels, 1 or more.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-x"),
     const_cast<gchar *>("number of horizontal subimage tiles 1 .. 5.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-y"),
     const_cast<gchar *>("number of vertical subimage tiles 1 .. 5.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("raw-type"),
     const_cast<gchar *>("0: UYVY 1:YUYV byte order.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("num-processors"),
     const_cast<gchar *>("processors to decode with 1 .. 32; 0: GIMP's num-processors.")},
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
     const_cast<gchar *>("0: UYVY 1:YUYV byte order.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-x"),
     const_cast<gchar *>("number of horizontal subimage tiles 1 .. 5.")},
    {GIMP_PDB_INT32, const_cast<gchar *>("subimages-y"),
     const_cast<gchar *>("number of vertical subimage tiles 1 .. 5.")},
};

static_assert(G_N_ELEMENTS(save_args) == SAVE_PARAM_COUNT, "the dispatcher counts on 8");

}  // namespace

void query(void) {
  gimp_install_procedure(LOAD_PROC, "Load raw YUV422 (YCbCr) images, specifying image information",
                         LOAD_HELP, AUTHOR, AUTHOR, DATE, "Raw YUV422 image data", nullptr,
                         GIMP_PLUGIN, G_N_ELEMENTS(load_args), G_N_ELEMENTS(load_return_vals),
                         load_args, load_return_vals);
  gimp_register_load_handler(LOAD_PROC, RAW_YUV_EXTENSIONS, "");

  // No menu label and no handler: GIMP's file dialogs keep to the guess,
  // scripts call this one by name.
  gimp_install_procedure(LOAD_RAW_PROC,
                         "Load raw YUV422 (YCbCr) images with the geometry given, without "
                         "guessing it from the file size",
                         LOAD_RAW_HELP, AUTHOR, AUTHOR, DATE, nullptr, nullptr, GIMP_PLUGIN,
                         G_N_ELEMENTS(load_raw_args), G_N_ELEMENTS(load_return_vals),
                         load_raw_args, load_return_vals);

  gimp_install_procedure(SAVE_PROC, "Dump images to disk in raw YUV422(YCbCr) format", SAVE_HELP,
                         AUTHOR, AUTHOR, DATE, "Raw image data", "GRAY, RGB, RGBA", GIMP_PLUGIN,
                         G_N_ELEMENTS(save_args), 0, save_args, nullptr);
  gimp_register_save_handler(SAVE_PROC, RAW_YUV_EXTENSIONS, "");
}
