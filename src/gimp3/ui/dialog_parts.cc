/*
 * Assembles the parts the load and export dialogs share out of the widgets GimpProcedureDialog
 * makes for a procedure's arguments. Controls are made first, then gathered by name into a box,
 * the box into a titled frame and the frame into the dialog. Apart from that, a dialog can be
 * freed of its tie to GIMP's window.
 */
#include "gimp3/ui/dialog_parts.h"

#include <vector>

#include "core/format/geometry.h"
#include "core/texts/plugin_texts.h"
#include "gimp3/procedures.h"

namespace rawyuv::gimp3 {

namespace {

// These ids share one set of names with the arguments, so none may equal an argument's name.
constexpr char FRAME_ID[] = "image-frame";
constexpr char FRAME_TITLE_ID[] = "image-frame-title";
constexpr char FRAME_BOX_ID[] = "image-frame-box";

void activates_default(GimpLabelSpin *spin) {
  gtk_entry_set_activates_default(GTK_ENTRY(gimp_label_spin_get_spin_button(spin)), TRUE);
}

}  // namespace

// The factor 1.0 shows the value unscaled, as integer arguments require.
GimpScaleEntry *scale_entry_of(GimpProcedureDialog *dialog, const char *argument) {
  return GIMP_SCALE_ENTRY(gimp_procedure_dialog_get_scale_entry(dialog, argument, 1.0));
}

GtkWidget *fill_image_frame(GimpProcedureDialog *dialog,
                            std::initializer_list<ImageControl> scales) {
  GtkListStore *orders = gimp_int_store_new("UYVY", raw_type_of(ByteOrder::UYVY), "YUYV",
                                            raw_type_of(ByteOrder::YUYV), nullptr);
  // The dialog takes the store.
  gimp_procedure_dialog_get_int_combo(dialog, ARG_RAW_TYPE, GIMP_INT_STORE(orders));

  // The list only borrows the names, so g_list_free releases its nodes and leaves the strings
  // alone.
  GList *arguments = g_list_append(nullptr, const_cast<char *>(ARG_RAW_TYPE));
  for (const ImageControl &control : scales) {
    GimpScaleEntry *entry = scale_entry_of(dialog, control.argument);
    gimp_help_set_help_data(GTK_WIDGET(entry), control.tooltip, nullptr);
    activates_default(GIMP_LABEL_SPIN(entry));
    arguments = g_list_append(arguments, const_cast<char *>(control.argument));
  }
  gimp_procedure_dialog_fill_box_list(dialog, FRAME_BOX_ID, arguments);
  g_list_free(arguments);

  gimp_procedure_dialog_get_label(dialog, FRAME_TITLE_ID, texts::IMAGE_FRAME, FALSE, FALSE);
  GtkWidget *frame =
      gimp_procedure_dialog_fill_frame(dialog, FRAME_ID, FRAME_TITLE_ID, FALSE, FRAME_BOX_ID);
  gimp_procedure_dialog_fill(dialog, FRAME_ID, nullptr);
  return frame;
}

void stay_apart_without_gimp_window(GtkWidget *dialog) {
  GBytes *handle = gimp_progress_get_window_handle();
  const bool no_window = handle == nullptr || g_bytes_get_size(handle) == 0;
  if (handle != nullptr)
    g_bytes_unref(handle);
  if (!no_window)
    return;
  // The only "map-event" handler of a dialog just made is the one that puts
  // it over GIMP's window (libgimpui 3.0), which needs that window.
  const guint map_event = g_signal_lookup("map-event", GTK_TYPE_WIDGET);
  // Each pass removes one handler, until the search returns 0. It matches by signal alone, so a
  // map-event handler the caller connected earlier would go too.
  while (const gulong handler =
             g_signal_handler_find(dialog, G_SIGNAL_MATCH_ID, map_event, 0, nullptr, nullptr, nullptr))
    g_signal_handler_disconnect(dialog, handler);
}

}  // namespace rawyuv::gimp3
