// The GIMP 3 plug-in file-raw-yuv-422: a GimpPlugIn that offers the load
// and the export procedure. How each behaves per run mode: README.md here.
#include <libgimp/gimp.h>

#include "core/thumbnail/thumbnail_texts.h"
#include "gimp3/procedures.h"
#include "gimp3/quiet_exit.h"
#include "gimp3/registration.h"
#include "gimp3/thumbnail_procedure.h"

using namespace rawyuv;
using namespace rawyuv::gimp3;

struct RawYuvPlugIn {
  GimpPlugIn parent_instance;
};

struct RawYuvPlugInClass {
  GimpPlugInClass parent_class;
};

extern "C" {
static GList *query_procedures(GimpPlugIn *plug_in);
static GimpProcedure *create_procedure(GimpPlugIn *plug_in, const gchar *name);
}

G_DEFINE_TYPE(RawYuvPlugIn, raw_yuv_plug_in, GIMP_TYPE_PLUG_IN)

static void raw_yuv_plug_in_class_init(RawYuvPlugInClass *klass) {
  GimpPlugInClass *plug_in_class = GIMP_PLUG_IN_CLASS(klass);
  plug_in_class->query_procedures = query_procedures;
  plug_in_class->create_procedure = create_procedure;
  plug_in_class->set_i18n = nullptr;  // no translations
}

static void raw_yuv_plug_in_init(RawYuvPlugIn *) { drop_broken_pipe_after_result(); }

static GList *query_procedures(GimpPlugIn *plug_in) {
  register_help_domain(plug_in);
  // The thumbnail procedure first: GIMP takes it as the load's thumbnail
  // loader only once it is installed.
  GList *names = g_list_append(nullptr, g_strdup(texts::THUMB_PROC));
  names = g_list_append(names, g_strdup(LOAD_PROC));
  names = g_list_append(names, g_strdup(LOAD_ASKING_PROC));
  return g_list_append(names, g_strdup(EXPORT_PROC));
}

static GimpProcedure *create_procedure(GimpPlugIn *plug_in, const gchar *name) {
  if (g_strcmp0(name, LOAD_PROC) == 0)
    return make_load_procedure(plug_in);
  if (g_strcmp0(name, LOAD_ASKING_PROC) == 0)
    return make_load_asking_procedure(plug_in);
  if (g_strcmp0(name, texts::THUMB_PROC) == 0)
    return make_thumbnail_procedure(plug_in);
  if (g_strcmp0(name, EXPORT_PROC) == 0)
    return make_export_procedure(plug_in);
  return nullptr;
}

GIMP_MAIN(raw_yuv_plug_in_get_type())
