#include "gimp2/ui/save_dialog.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "gimp2/ui/settings_widgets.h"

gboolean save_dialog(RawYuvVals *vals, const gchar * /*filename*/, gint32 /*image_id*/,
                     gint32 /*drawable_id*/) {
  gimp_ui_init("file-raw-yuv-422", TRUE);

  GtkWidget *dialog = gimp_dialog_new(
      "Raw YUV-422 Image Save", "file-raw-yuv-422", nullptr, GtkDialogFlags(0),
      gimp_standard_help_func, "file-raw-yuv-422-save",
      "gtk-cancel", GTK_RESPONSE_CANCEL,
      "gtk-ok", GTK_RESPONSE_OK,
      nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, -1);
  gimp_window_set_transient(GTK_WINDOW(dialog));

  GtkWidget *content = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), content, FALSE, FALSE, 0);
  gtk_widget_show(content);

  GtkTable *table = add_settings_table(content);
  GtkWidget *combo = add_byte_order_combo(table, vals->raw_type);
  GtkObject *across = add_scale_entry(table, 2, "SubImagesX:", vals->subimages_x, MAX_SUBIMAGES,
                                      TOOLTIP_SUBIMAGES_X);
  GtkObject *down = add_scale_entry(table, 3, "SubImagesY:", vals->subimages_y, MAX_SUBIMAGES,
                                    TOOLTIP_SUBIMAGES_Y);

  connect_signal(combo, "changed", G_CALLBACK(gimp_int_combo_box_get_active), &vals->raw_type);
  connect_signal(across, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                 &vals->subimages_x);
  connect_signal(down, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                 &vals->subimages_y);

  gtk_widget_show(dialog);
  const gboolean confirmed = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return confirmed;
}
