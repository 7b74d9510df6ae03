// A test-only GIMP plug-in, installed into the private profile of the
// integration tests and nowhere else. Script-Fu checks the argument count of
// every PDB call itself, so it cannot call file-raw-yuv-422-save with fewer
// than its 8 parameters. This plug-in can: its procedure passes the first
// `count` of the 8 save parameters through gimp_run_procedure2 and returns
// the status and message it got back, so that a script can see what a short
// call really ends with.
#include <libgimp/gimp.h>

namespace {

constexpr const char PROC[] = "test-raw-yuv-422-call-save";
constexpr const char TARGET[] = "file-raw-yuv-422-save";
constexpr int SAVE_PARAMS = 8;

void query(void) {
  static GimpParamDef args[] = {
      {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"), const_cast<gchar *>("Run mode")},
      {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Image to save")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar *>("drawable"), const_cast<gchar *>("Drawable")},
      {GIMP_PDB_STRING, const_cast<gchar *>("filename"), const_cast<gchar *>("File to write")},
      {GIMP_PDB_INT32, const_cast<gchar *>("count"),
       const_cast<gchar *>("How many of the 8 save parameters to pass, 1 .. 8")},
  };
  static GimpParamDef values[] = {
      {GIMP_PDB_INT32, const_cast<gchar *>("status"),
       const_cast<gchar *>("Status the save call returned")},
      {GIMP_PDB_STRING, const_cast<gchar *>("message"),
       const_cast<gchar *>("Its error message, empty when it gave none")},
  };
  gimp_install_procedure(PROC, "Calls the raw YUV 4:2:2 save with a chosen number of parameters",
                         "Test helper of the file-raw-yuv-422 integration tests.", "test",
                         "test", "2024", nullptr, nullptr, GIMP_PLUGIN, G_N_ELEMENTS(args),
                         G_N_ELEMENTS(values), args, values);
}

void run(const gchar *, gint nparams, const GimpParam *param, gint *nreturn_vals,
         GimpParam **return_vals) {
  static GimpParam result[3];
  *return_vals = result;
  *nreturn_vals = 1;
  result[0].type = GIMP_PDB_STATUS;
  if (nparams != 5 || param[4].data.d_int32 < 1 || param[4].data.d_int32 > SAVE_PARAMS) {
    result[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    return;
  }

  gchar *filename = param[3].data.d_string;
  GimpParam save[SAVE_PARAMS];
  save[0].type = GIMP_PDB_INT32;
  save[0].data.d_int32 = GIMP_RUN_NONINTERACTIVE;
  save[1].type = GIMP_PDB_IMAGE;
  save[1].data.d_image = param[1].data.d_image;
  save[2].type = GIMP_PDB_DRAWABLE;
  save[2].data.d_drawable = param[2].data.d_drawable;
  save[3].type = GIMP_PDB_STRING;
  save[3].data.d_string = filename;
  save[4].type = GIMP_PDB_STRING;
  save[4].data.d_string = filename;
  for (int i = 5; i < SAVE_PARAMS; ++i) {  // UYVY, one picture
    save[i].type = GIMP_PDB_INT32;
    save[i].data.d_int32 = i == 5 ? 0 : 1;
  }

  gint n_got = 0;
  GimpParam *got = gimp_run_procedure2(TARGET, &n_got, param[4].data.d_int32, save);
  const gint32 status = n_got > 0 ? got[0].data.d_status : -1;
  const gchar *message =
      n_got > 1 && got[1].type == GIMP_PDB_STRING && got[1].data.d_string != nullptr
          ? got[1].data.d_string
          : "";

  result[0].data.d_status = GIMP_PDB_SUCCESS;
  result[1].type = GIMP_PDB_INT32;
  result[1].data.d_int32 = status;
  result[2].type = GIMP_PDB_STRING;
  result[2].data.d_string = g_strdup(message);  // read by libgimp after run()
  *nreturn_vals = 3;
  gimp_destroy_params(got, n_got);
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
