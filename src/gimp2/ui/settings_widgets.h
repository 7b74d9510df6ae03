// The parts the load and save dialogs share: the "Image" frame with its
// settings table, the byte-order combo box and the scale entries.
#pragma once

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "gimp2/settings.h"

constexpr char TOOLTIP_SUBIMAGES_X[] =
    "Number of horizontal tiles in the sub image matrix in MagicLantern typical HiRes images. "
    "(use 1 for simple image)";
constexpr char TOOLTIP_SUBIMAGES_Y[] =
    "Number of vertical tiles in the sub image matrix in MagicLantern typical HiRes images. "
    "(use 1 for simple image)";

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

// g_signal_connect_data without a destroy notifier.
void connect_signal(gpointer instance, const gchar *signal, GCallback handler, gpointer data,
                    GConnectFlags flags = GConnectFlags(0));
