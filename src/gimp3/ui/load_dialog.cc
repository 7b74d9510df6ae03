#include "gimp3/ui/load_dialog.h"

#include "core/format/geometry.h"
#include "core/format/plugin_texts.h"
#include "core/preview/dialog_bounds.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/dialog_parts.h"
#include "gimp3/ui/preview.h"

gboolean load_dialog(GimpProcedure *procedure, GimpProcedureConfig *config,
                     const InputFile &input) {
  gimp_ui_init(PLUG_IN_BINARY);
  GtkWidget *dialog = gimp_procedure_dialog_new(procedure, config, texts::LOAD_DIALOG_TITLE);
  GimpProcedureDialog *procedure_dialog = GIMP_PROCEDURE_DIALOG(dialog);
  gimp_procedure_dialog_set_ok_label(procedure_dialog, "_Open");

  fill_image_frame(procedure_dialog, {{ARG_PROCESSORS, texts::TOOLTIP_PROCESSORS},
                                      {ARG_WIDTH, texts::TOOLTIP_WIDTH},
                                      {ARG_HEIGHT, texts::TOOLTIP_HEIGHT},
                                      {ARG_SUBIMAGES_X, texts::TOOLTIP_SUBIMAGES_X},
                                      {ARG_SUBIMAGES_Y, texts::TOOLTIP_SUBIMAGES_Y}});
  // Width and height reach half the file's size (a picture one pixel
  // high), as in 2.10; a value beyond it is brought within, and the config
  // follows the control.
  const gdouble side_upper = side_upper_bound(input.size());
  for (const char *side : {ARG_WIDTH, ARG_HEIGHT})
    gimp_scale_entry_set_bounds(scale_entry_of(procedure_dialog, side), 1, side_upper, FALSE);

  // The preview above the fields, as in 2.10.
  PreviewState preview = {config, &input, nullptr, false, 0};
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget *preview_frame = preview_new(&preview);
  gtk_box_pack_start(GTK_BOX(content), preview_frame, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(content), preview_frame, 0);

  const gboolean confirmed = gimp_procedure_dialog_run(procedure_dialog);
  // Nothing may draw into the widgets from here on.
  preview_stop(&preview);
  gtk_widget_destroy(dialog);
  return confirmed;
}
