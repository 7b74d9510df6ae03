#include "ui/preview.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "plugin/settings.h"
#include "ui/preview_rows.h"

namespace {

RawYuvContext *context_of(GtkWidget *preview) {
  if (preview == nullptr)
    return nullptr;
  return static_cast<RawYuvContext *>(g_object_get_data(G_OBJECT(preview), PREVIEW_CONTEXT_KEY));
}

}  // namespace

void preview_schedule(GtkWidget *preview) {
  RawYuvContext *ctx = context_of(preview);
  if (ctx == nullptr || ctx->preview_timer >= 0 || ctx->preview_active != 1)
    return;
  ctx->preview_timer = gint32(g_timeout_add(PREVIEW_DELAY_MS, preview_render, preview));
}

gboolean preview_render(gpointer data) {
  GtkWidget *preview = static_cast<GtkWidget *>(data);
  RawYuvContext *ctx = context_of(preview);
  if (ctx == nullptr || ctx->preview_active != 1 || ctx->vals == nullptr)
    return FALSE;
  if (ctx->preview_timer >= 0) {
    // This is the source now running; removing it lets the next change arm
    // a new one.
    g_source_remove(guint(ctx->preview_timer));
    ctx->preview_timer = -1;
  }

  GimpPreviewArea *area = GIMP_PREVIEW_AREA(preview);
  const gint pw = area->width;
  const gint ph = area->height;
  gimp_preview_area_fill(area, 0, 0, pw, ph, 255, 255, 255);

  // The values as they are now; a change during the redraw waits for the
  // next one.
  const RawYuvVals copy = *ctx->vals;
  preview_render_rows(ctx, copy, pw, ph, ctx->file_size,
                      [area](int32_t r, const uint8_t *rgb, int32_t cols) {
                        gimp_preview_area_draw(area, 0, r, cols, 1, GIMP_RGB_IMAGE, rgb, cols * 3);
                      });
  return FALSE;
}
