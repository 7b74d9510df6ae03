#include "gimp3/ui/export_dialog.h"

#include <optional>

#include "core/format/plugin_texts.h"
#include "core/format/read_back.h"
#include "core/preview/dialog_layout.h"
#include "core/save/encode_picture.h"
#include "gimp3/arguments.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/dialog_parts.h"
#include "gimp3/ui/note_line.h"

namespace {

// The note under the fields: whether the file, written with the values
// chosen now, would be read back by its size as another geometry.
struct ReadBackNote {
  NoteLine line;
  GimpProcedureConfig *config;
  guint32 width, height;  // the picture exported
};

void refresh_read_back(ReadBackNote *note) {
  const ExportSettings settings = export_settings_of(note->config);
  const Geometry written = save_geometry(note->width, note->height, settings.across,
                                         settings.down);
  const std::optional<Geometry> read_as = read_back_geometry(written);
  show_note(note->line,
            read_as ? read_back_dialog_text(written, *read_as, settings.order, LOAD_PROC,
                                            ArgumentWording::NAMED)
                    : "",
            NoteKind::WARNING);
}

void on_config_notify(GObject *, GParamSpec *, gpointer note) {
  refresh_read_back(static_cast<ReadBackNote *>(note));
}

}  // namespace

gboolean export_dialog(GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image) {
  gimp_ui_init(PLUG_IN_BINARY);
  GtkWidget *dialog =
      gimp_export_procedure_dialog_new(GIMP_EXPORT_PROCEDURE(procedure), config, image);
  fill_image_frame(GIMP_PROCEDURE_DIALOG(dialog),
                   {{ARG_SUBIMAGES_X, texts::TOOLTIP_SUBIMAGES_X},
                    {ARG_SUBIMAGES_Y, texts::TOOLTIP_SUBIMAGES_Y}});

  // Under the fields, as in 2.10.
  ReadBackNote note{note_line_new(SAVE_NOTE_WIDTH), config, guint32(gimp_image_get_width(image)),
                    guint32(gimp_image_get_height(image))};
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), note.line.box, FALSE, FALSE, 0);
  const gulong handler = g_signal_connect(config, "notify", G_CALLBACK(on_config_notify), &note);
  refresh_read_back(&note);

  const gboolean confirmed = gimp_procedure_dialog_run(GIMP_PROCEDURE_DIALOG(dialog));
  g_signal_handler_disconnect(config, handler);
  gtk_widget_destroy(dialog);
  return confirmed;
}
