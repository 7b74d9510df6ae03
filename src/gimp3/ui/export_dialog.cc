#include "gimp3/ui/export_dialog.h"

#include "core/format/plugin_texts.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/dialog_parts.h"

gboolean export_dialog(GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image) {
  gimp_ui_init(PLUG_IN_BINARY);
  GtkWidget *dialog =
      gimp_export_procedure_dialog_new(GIMP_EXPORT_PROCEDURE(procedure), config, image);
  fill_image_frame(GIMP_PROCEDURE_DIALOG(dialog),
                   {{ARG_SUBIMAGES_X, texts::TOOLTIP_SUBIMAGES_X},
                    {ARG_SUBIMAGES_Y, texts::TOOLTIP_SUBIMAGES_Y}});
  const gboolean confirmed = gimp_procedure_dialog_run(GIMP_PROCEDURE_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return confirmed;
}
