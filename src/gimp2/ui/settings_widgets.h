// The parts the load and save dialogs share: the "Image" frame with its
// settings table, the byte-order combo box, the scale entries and Enter.
#pragma once

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// Packs the "Image" frame into `content` and returns the settings table
// inside it (4 rows, 3 columns; row 1 stays empty), both shown.
GtkTable *add_settings_table(GtkWidget *content);

// The "Image _Type:" combo box (UYVY 0, YUYV 1) in row 0, opened on
// raw_type and shown; no handler connected yet.
GtkWidget *add_byte_order_combo(GtkTable *table, gint32 raw_type);

// A scale entry in column 0 of `row`, 1 to `upper` in steps of 1, no
// digits, its spin button held to the same bounds. Returns its adjustment.
GtkObject *add_scale_entry(GtkTable *table, gint row, const gchar *label, gint32 value,
                           gdouble upper, const gchar *tooltip);

// Enter confirms the dialog as in GIMP's own dialogs: `response` is its
// default, and the byte-order box hands Enter on to it instead of opening
// its list (Space and Alt+Down still open it). Scale entries join with
// enter_confirms.
void confirm_on_enter(GtkWidget *dialog, gint response, GtkWidget *combo);

// Enter in the scale entry's spin button takes its value and confirms.
void enter_confirms(GtkObject *scale_adjustment);

// g_signal_connect_data without a destroy notifier.
void connect_signal(gpointer instance, const gchar *signal, GCallback handler, gpointer data,
                    GConnectFlags flags = GConnectFlags(0));

}  // namespace rawyuv::gimp2
