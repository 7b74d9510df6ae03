/*
 * Asks for the byte order and the sub-image matrix of a raw export in a modal GIMP dialog. The
 * widgets start from the values in vals, and signal handlers write each change straight back
 * there, so no values are collected at the end. The return value tells whether OK was pressed; the
 * caller must go by it, since vals keeps the edits after a cancel as well.
 */
#include "ui/save_dialog.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

namespace {

constexpr char TOOLTIP_SUBIMAGES_X[] =
    "Number of horizontal tiles in the sub image matrix in MagicLantern typical HiRes images. "
    "(use 1 for simple image)";
constexpr char TOOLTIP_SUBIMAGES_Y[] =
    "Number of vertical tiles in the sub image matrix in MagicLantern typical HiRes images. "
    "(use 1 for simple image)";

// Whole numbers from 1 to MAX_SUBIMAGES, in steps of 1 or pages of 10. The object returned is the
// scale's adjustment, which emits "value-changed".
GtkObject *add_count_scale(GtkTable *table, gint row, const gchar *label, gint32 value,
                           const gchar *tooltip) {
  return gimp_scale_entry_new(table, 0, row, label, -1, 9, gdouble(value), 1, MAX_SUBIMAGES, 1,
                              10, 0, TRUE, 0, 0, tooltip, nullptr);
}

}  // namespace

gboolean save_dialog(RawYuvVals *vals, const gchar * /*filename*/, gint32 /*image_id*/,
                     gint32 /*drawable_id*/) {
  // Initialises GTK, so it has to come before any widget is made.
  gimp_ui_init("file-raw-yuv-422", TRUE);

  GtkWidget *dialog = gimp_dialog_new(
      "Raw YUV-422 Image Save", "file-raw-yuv-422", nullptr, GtkDialogFlags(0),
      gimp_standard_help_func, "file-raw-yuv-422-save",
      "gtk-cancel", GTK_RESPONSE_CANCEL,
      "gtk-ok", GTK_RESPONSE_OK,
      nullptr);
  // For desktops set to the alternative button order, which then show OK before Cancel.
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, -1);
  gimp_window_set_transient(GTK_WINDOW(dialog));

  GtkWidget *content = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), content, FALSE, FALSE, 0);
  gtk_widget_show(content);

  GtkWidget *frame = gimp_frame_new("Image");
  gtk_box_pack_start(GTK_BOX(content), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);

  GtkWidget *table = gtk_table_new(4, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 4);
  gtk_container_add(GTK_CONTAINER(frame), table);
  gtk_widget_show(table);

  // The label and value pairs end at the null pointer.
  GtkWidget *combo = gimp_int_combo_box_new("UYVY", RAW_TYPE_UYVY, "YUYV", RAW_TYPE_YUYV, nullptr);
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(combo), vals->raw_type);
  gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, "Image _Type:", 0.0, 0.5, combo, 2, FALSE);
  gtk_widget_show(combo);

  GtkObject *across =
      add_count_scale(GTK_TABLE(table), 2, "SubImagesX:", vals->subimages_x, TOOLTIP_SUBIMAGES_X);
  GtkObject *down =
      add_count_scale(GTK_TABLE(table), 3, "SubImagesY:", vals->subimages_y, TOOLTIP_SUBIMAGES_Y);

  // Connected after the starting values are set, so that filling the widgets does not call the
  // handlers. They store through pointers into vals, which must therefore stay valid until the
  // dialog is destroyed.
  g_signal_connect_data(combo, "changed", G_CALLBACK(gimp_int_combo_box_get_active),
                        &vals->raw_type, nullptr, GConnectFlags(0));
  g_signal_connect_data(across, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                        &vals->subimages_x, nullptr, GConnectFlags(0));
  g_signal_connect_data(down, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                        &vals->subimages_y, nullptr, GConnectFlags(0));

  gtk_widget_show(dialog);
  // Blocks until the user answers. Closing the window gives a response other than OK and so counts
  // as a cancel.
  const gboolean confirmed = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  // Takes the child widgets and their handlers along, so nothing writes to vals after the return.
  gtk_widget_destroy(dialog);
  return confirmed;
}
