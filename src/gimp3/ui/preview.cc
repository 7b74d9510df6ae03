#include "gimp3/ui/preview.h"

#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/preview_rows.h"
#include "gimp3/arguments.h"
#include "gimp3/procedures.h"

namespace rawyuv::gimp3 {

namespace {

// The whole area as no picture: GIMP's checkerboard.
void draw_no_picture(GimpPreviewArea *area, gint pw, gint ph) {
  preview_clear_rows(pw, ph, [area](int32_t r, const uint8_t *rgba, int32_t cols) {
    gimp_preview_area_draw(area, 0, r, cols, 1, GIMP_RGBA_IMAGE, rgba, cols * 4);
  });
}

gboolean preview_render(gpointer data) {
  PreviewState *state = static_cast<PreviewState *>(data);
  // This source ends by returning FALSE; the next change may arm a new one.
  state->timer = 0;
  if (!state->active)
    return FALSE;

  GimpPreviewArea *area = GIMP_PREVIEW_AREA(state->area);
  gint pw = 0, ph = 0;
  gimp_preview_area_get_size(area, &pw, &ph);
  draw_no_picture(area, pw, ph);

  // The values as they are now; a change during the redraw waits for the
  // next one.
  const LoadSettings settings = load_settings_of(state->config);
  preview_render_rows(state->input, settings.geometry, settings.order, pw, ph,
                      [area](int32_t x, int32_t r, const uint8_t *rgb, int32_t cols) {
                        gimp_preview_area_draw(area, x, r, cols, 1, GIMP_RGB_IMAGE, rgb, cols * 3);
                      });
  return FALSE;
}

void on_size_allocate(GtkWidget *, GdkRectangle *, gpointer state) {
  preview_schedule(static_cast<PreviewState *>(state));
}

// Every value but the processors changes what the preview shows.
void on_config_notify(GObject *, GParamSpec *pspec, gpointer state) {
  if (g_strcmp0(g_param_spec_get_name(pspec), ARG_PROCESSORS) != 0)
    preview_schedule(static_cast<PreviewState *>(state));
}

}  // namespace

GtkWidget *preview_new(PreviewState *state) {
  GtkWidget *frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  state->area = gimp_preview_area_new();
  gtk_widget_set_size_request(state->area, PREVIEW_REQUEST_WIDTH, PREVIEW_REQUEST_HEIGHT);
  gtk_container_add(GTK_CONTAINER(frame), state->area);
  state->active = true;
  state->timer = 0;
  g_signal_connect_after(state->area, "size-allocate", G_CALLBACK(on_size_allocate), state);
  g_signal_connect(state->config, "notify", G_CALLBACK(on_config_notify), state);
  gtk_widget_show_all(frame);
  return frame;
}

void preview_schedule(PreviewState *state) {
  if (state->timer != 0 || !state->active)
    return;
  state->timer = g_timeout_add(PREVIEW_DELAY_MS, preview_render, state);
}

void preview_stop(PreviewState *state) {
  state->active = false;
  g_signal_handlers_disconnect_by_data(state->config, state);
  if (state->timer != 0) {
    g_source_remove(state->timer);
    state->timer = 0;
  }
}

}  // namespace rawyuv::gimp3
