/*
 * Runs the export dialog and keeps two notes in step with its values. The controls edit the
 * config, whose notify signal leads to refresh_notes, which reads the settings back and rewords
 * both lines. The ChoiceNotes they work on lives on export_dialog's stack, so the signal may be
 * connected only while that function runs.
 */
#include "gimp3/ui/export_dialog.h"

#include <optional>

#include "core/dialogs/dialog_layout.h"
#include "core/save/export_start.h"
#include "core/texts/plugin_texts.h"
#include "gimp3/arguments.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/dialog_parts.h"
#include "gimp3/ui/note_line.h"

namespace rawyuv::gimp3 {

namespace {

// The notes of the values chosen now, as in 2.10: above the fields what
// the file will hold, marked where that is not how the image was loaded;
// under them, whether the file would be read back by its size as another
// geometry.
struct ChoiceNotes {
  NoteLine written;
  NoteLine read_back;
  GimpProcedureConfig *config;
  guint32 width, height;  // the picture exported
  std::optional<Layout> loaded;
};

void refresh_notes(ChoiceNotes *notes) {
  const ExportSettings settings = export_settings_of(notes->config);
  const ExportNotes texts = export_notes(notes->width, notes->height,
                                         Layout{settings.order, settings.across, settings.down},
                                         notes->loaded);
  show_note(notes->written, texts.written.text,
            texts.written.differs_from_load ? NoteKind::WARNING : NoteKind::PLAIN);
  show_note(notes->read_back, texts.read_back, NoteKind::WARNING);
}

// Does not look at which property changed: each notify rewords both notes.
void on_config_notify(GObject *, GParamSpec *, gpointer notes) {
  refresh_notes(static_cast<ChoiceNotes *>(notes));
}

}  // namespace

gboolean export_dialog(GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image,
                       const std::optional<Layout> &loaded) {
  // GTK must be initialised before the first widget is made.
  gimp_ui_init(PLUG_IN_BINARY);
  GtkWidget *dialog =
      gimp_export_procedure_dialog_new(GIMP_EXPORT_PROCEDURE(procedure), config, image);
  stay_apart_without_gimp_window(dialog);
  fill_image_frame(GIMP_PROCEDURE_DIALOG(dialog),
                   {{ARG_SUBIMAGES_X, texts::TOOLTIP_SUBIMAGES_X},
                    {ARG_SUBIMAGES_Y, texts::TOOLTIP_SUBIMAGES_Y}});

  ChoiceNotes notes{note_line_new(EXPORT_NOTE_WIDTH), note_line_new(SAVE_NOTE_WIDTH), config,
                    guint32(gimp_image_get_width(image)), guint32(gimp_image_get_height(image)),
                    loaded};
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  // The width leaves room for the icon beside the text; -1 leaves the height to the content.
  gtk_widget_set_size_request(notes.written.box, EXPORT_NOTE_WIDTH + NOTE_ICON_ROOM, -1);
  gtk_box_pack_start(GTK_BOX(content), notes.written.box, FALSE, FALSE, 0);
  // Packing puts the note after the fields, so it is moved to the top; read_back stays where it is
  // packed, under them.
  gtk_box_reorder_child(GTK_BOX(content), notes.written.box, 0);
  gtk_box_pack_start(GTK_BOX(content), notes.read_back.box, FALSE, FALSE, 0);
  // These texts depend on the picture's size alone, which is read once above, so one call before
  // the run is enough.
  keep_room_for(&notes.read_back, read_back_dialog_texts(notes.width, notes.height));
  const gulong handler =
      g_signal_connect(config, "notify", G_CALLBACK(on_config_notify), &notes);
  // The signal tells only of changes, so the notes for the starting values are set by hand.
  refresh_notes(&notes);

  const gboolean confirmed = gimp_procedure_dialog_run(GIMP_PROCEDURE_DIALOG(dialog));
  // Comes before the widgets are destroyed: the config is the caller's and outlives the dialog,
  // and a later notify would reach dead widgets and a ChoiceNotes that is gone.
  g_signal_handler_disconnect(config, handler);
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace rawyuv::gimp3
