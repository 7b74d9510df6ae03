#include "gimp2/ui/preview.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/preview_rows.h"

namespace rawyuv::gimp2 {

namespace {

PreviewState *state_of(GtkWidget *preview) {
  if (preview == nullptr)
    return nullptr;
  return static_cast<PreviewState *>(g_object_get_data(G_OBJECT(preview), PREVIEW_CONTEXT_KEY));
}

// The whole area as no picture: GIMP's checkerboard.
void draw_no_picture(GimpPreviewArea *area, gint pw, gint ph) {
  preview_clear_rows(pw, ph, [area](int32_t r, const uint8_t *rgba, int32_t cols) {
    gimp_preview_area_draw(area, 0, r, cols, 1, GIMP_RGBA_IMAGE, rgba, cols * 4);
  });
}

}  // namespace

void preview_schedule(GtkWidget *preview) {
  PreviewState *state = state_of(preview);
  if (state == nullptr || state->timer >= 0 || !state->active)
    return;
  state->timer = gint(g_timeout_add(PREVIEW_DELAY_MS, preview_render, preview));
}

gboolean preview_render(gpointer data) {
  GtkWidget *preview = static_cast<GtkWidget *>(data);
  PreviewState *state = state_of(preview);
  if (state == nullptr)
    return FALSE;
  // This source ends by returning FALSE; from here on the next change may
  // arm a new one.
  state->timer = -1;
  if (!state->active)
    return FALSE;

  GimpPreviewArea *area = GIMP_PREVIEW_AREA(preview);
  const gint pw = area->width;
  const gint ph = area->height;
  draw_no_picture(area, pw, ph);
  // The values as they are now; a change during the redraw waits for the
  // next one.
  const RawYuvVals copy = *state->vals;
  preview_render_rows(state->input, geometry_of(copy), byte_order_of(copy), pw, ph,
                      [area](int32_t x, int32_t r, const uint8_t *rgb, int32_t cols) {
                        gimp_preview_area_draw(area, x, r, cols, 1, GIMP_RGB_IMAGE, rgb, cols * 3);
                      });
  return FALSE;
}

}  // namespace rawyuv::gimp2
