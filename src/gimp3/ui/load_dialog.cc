#include "gimp3/ui/load_dialog.h"

#include "core/dialogs/dialog_bounds.h"
#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/dialog_notes.h"
#include "core/format/geometry.h"
#include "core/pixels/pixel_rows.h"
#include "core/texts/plugin_texts.h"
#include "core/texts/size_text.h"
#include "gimp3/arguments.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/dialog_parts.h"
#include "gimp3/ui/note_line.h"
#include "gimp3/ui/preview.h"

namespace rawyuv::gimp3 {

namespace {

// The line under the fields: the bytes the geometry chosen now needs,
// marked when the file has another number. While the file is too short
// for them, Open (and Enter with it) is off: the load would be refused.
struct NeededNote {
  NoteLine line;
  GtkWidget *dialog;
  GimpProcedureConfig *config;
  gint64 file_size;
};

void refresh_needed(NeededNote *note) {
  const NeededBytesNote needed =
      needed_bytes_note(load_settings_of(note->config).geometry, note->file_size);
  show_note(note->line, needed.text, needed.warning ? NoteKind::WARNING : NoteKind::PLAIN);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(note->dialog), GTK_RESPONSE_OK, needed.open_allowed);
}

// The processors change nothing in the bytes needed.
void on_config_notify(GObject *, GParamSpec *pspec, gpointer note) {
  if (g_strcmp0(g_param_spec_get_name(pspec), ARG_PROCESSORS) != 0)
    refresh_needed(static_cast<NeededNote *>(note));
}

// The file's name and size, above the preview.
GtkWidget *file_line_new(const gchar *path, gint64 file_size) {
  gchar *name = g_filename_display_basename(path != nullptr ? path : "");
  GtkWidget *label = gtk_label_new(file_size_text(name, file_size).c_str());
  g_free(name);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0);
  gtk_widget_show(label);
  return label;
}

}  // namespace

gboolean load_dialog(GimpProcedure *procedure, GimpProcedureConfig *config,
                     const InputFile &input, const gchar *path, const std::string &guess_note) {
  gimp_ui_init(PLUG_IN_BINARY);
  GtkWidget *dialog = gimp_procedure_dialog_new(procedure, config, texts::LOAD_DIALOG_TITLE);
  GimpProcedureDialog *procedure_dialog = GIMP_PROCEDURE_DIALOG(dialog);
  gimp_procedure_dialog_set_ok_label(procedure_dialog, "_Open");
  stay_apart_without_gimp_window(dialog);

  GtkWidget *image_frame =
      fill_image_frame(procedure_dialog, {{ARG_PROCESSORS, texts::TOOLTIP_PROCESSORS},
                                          {ARG_WIDTH, texts::TOOLTIP_WIDTH},
                                          {ARG_HEIGHT, texts::TOOLTIP_HEIGHT},
                                          {ARG_SUBIMAGES_X, texts::TOOLTIP_SUBIMAGES_X},
                                          {ARG_SUBIMAGES_Y, texts::TOOLTIP_SUBIMAGES_Y}});
  // Width and height reach half the file's size (a picture one pixel
  // high), as in 2.10; a value beyond it is brought within, and the config
  // follows the control.
  // The precision last in the frame, a combo box as the byte order's.
  GtkListStore *precisions =
      gimp_int_store_new("8-bit integer", gint(Precision::U8), "32-bit floating point",
                         gint(Precision::FLOAT), nullptr);
  GtkWidget *precision = gimp_procedure_dialog_get_int_combo(procedure_dialog, ARG_PRECISION,
                                                              GIMP_INT_STORE(precisions));
  gtk_box_pack_start(GTK_BOX(gtk_bin_get_child(GTK_BIN(image_frame))), precision, FALSE, FALSE,
                     0);
  gtk_widget_show(precision);
  const gdouble side_upper = side_upper_bound(input.size());
  for (const char *side : {ARG_WIDTH, ARG_HEIGHT})
    gimp_scale_entry_set_bounds(scale_entry_of(procedure_dialog, side), 1, side_upper, FALSE);

  // As in 2.10: the file's name and size, why its size chose no geometry,
  // the preview, the fields, and under them the bytes the fields need.
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget *file_line = file_line_new(path, input.size());
  gtk_box_pack_start(GTK_BOX(content), file_line, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(content), file_line, 0);
  const NoteLine guess_line = note_line_new(LOAD_NOTE_WIDTH);
  gtk_box_pack_start(GTK_BOX(content), guess_line.box, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(content), guess_line.box, 1);
  show_note(guess_line, guess_note, NoteKind::WARNING);

  PreviewState preview = {config, input, nullptr, false, 0};
  GtkWidget *preview_frame = preview_new(&preview);
  gtk_box_pack_start(GTK_BOX(content), preview_frame, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(content), preview_frame, 2);

  NeededNote needed{note_line_new(LOAD_NOTE_WIDTH), dialog, config, input.size()};
  gtk_box_pack_start(GTK_BOX(gtk_widget_get_parent(image_frame)), needed.line.box, FALSE, FALSE,
                     0);
  // The choice to open files of a known size without the dialog, where the
  // procedure has it, under the preview: apart from this file's geometry.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(config), ARG_OPEN_KNOWN_SIZES) != nullptr) {
    GtkWidget *known_sizes =
        gimp_procedure_dialog_get_widget(procedure_dialog, ARG_OPEN_KNOWN_SIZES,
                                         GTK_TYPE_CHECK_BUTTON);
    gtk_box_pack_start(GTK_BOX(content), known_sizes, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(content), known_sizes, 3);
    gtk_widget_show(known_sizes);
  }
  const gulong needed_handler =
      g_signal_connect(config, "notify", G_CALLBACK(on_config_notify), &needed);
  refresh_needed(&needed);

  const gboolean confirmed = gimp_procedure_dialog_run(procedure_dialog);
  // Nothing may draw into the widgets from here on.
  g_signal_handler_disconnect(config, needed_handler);
  preview_stop(&preview);
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace rawyuv::gimp3
