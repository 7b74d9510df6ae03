/*
 * Builds the controls the load and save dialogs share and makes Enter confirm from them. The table
 * comes first, then the combo box and scale entries that go into it. The builders only show a
 * starting value; storing changes is left to the handlers a caller attaches through
 * connect_signal.
 */
#include "gimp2/ui/settings_widgets.h"

#include "core/texts/plugin_texts.h"

namespace rawyuv::gimp2 {

GtkTable *add_settings_table(GtkWidget *content) {
  GtkWidget *frame = gimp_frame_new(texts::IMAGE_FRAME);
  gtk_box_pack_start(GTK_BOX(content), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);

  // Three columns: label, slider, spin button. GtkTable grows when a child is attached past its
  // last row, so the load dialog's row 6 fits too.
  GtkWidget *table = gtk_table_new(4, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 4);
  gtk_container_add(GTK_CONTAINER(frame), table);
  gtk_widget_show(table);
  return GTK_TABLE(table);
}

GtkWidget *add_byte_order_combo(GtkTable *table, gint32 raw_type) {
  GtkWidget *combo = gimp_int_combo_box_new("UYVY", RAW_TYPE_UYVY, "YUYV", RAW_TYPE_YUYV, nullptr);
  // Selects by the stored value, not by position in the list.
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(combo), raw_type);
  gimp_table_attach_aligned(table, 0, 0, texts::LABEL_BYTE_ORDER, 0.0, 0.5, combo, 2, FALSE);
  gtk_widget_show(combo);
  return combo;
}

GtkObject *add_scale_entry(GtkTable *table, gint row, const gchar *label, gint32 value,
                           gdouble upper, const gchar *tooltip) {
  return gimp_scale_entry_new(table, 0, row, label, -1, 9, gdouble(value), 1, upper, 1, 10, 0,
                              TRUE, 0, 0, tooltip, nullptr);
}

namespace {

// Buttons inside the combo box (its toggle) take the default's place when
// they have the focus; without that they pass Enter to the dialog.
void refuse_default(GtkWidget *widget, gpointer /*unused*/) {
  if (GTK_IS_BUTTON(widget))
    gtk_widget_set_receives_default(widget, FALSE);
  // Not an else: a button is itself a container. The forall variant also reaches internal
  // children, which foreach would skip.
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), refuse_default, nullptr);
}

}  // namespace

void confirm_on_enter(GtkWidget *dialog, gint response, GtkWidget *combo) {
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
  refuse_default(combo, nullptr);
}

// Takes the adjustment add_scale_entry returned, as the spin button is looked up through it.
void enter_confirms(GtkObject *scale_adjustment) {
  gtk_entry_set_activates_default(GTK_ENTRY(GIMP_SCALE_ENTRY_SPINBUTTON(scale_adjustment)), TRUE);
}

void connect_signal(gpointer instance, const gchar *signal, GCallback handler, gpointer data,
                    GConnectFlags flags) {
  g_signal_connect_data(instance, signal, handler, data, nullptr, flags);
}

}  // namespace rawyuv::gimp2
