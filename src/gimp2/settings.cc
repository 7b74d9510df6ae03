#include "plugin/settings.h"

#include "format/geometry_guess.h"

RawYuvVals fresh_vals(int32_t num_processors) {
  return RawYuvVals{0, num_processors, 0, 0, 1, 1, RAW_TYPE_UYVY};
}

void select_byte_order(RawYuvContext *ctx, const RawYuvVals *vals) {
  if (vals == nullptr)
    vals = ctx->vals;
  if (vals != nullptr && vals->raw_type == RAW_TYPE_YUYV) {
    ctx->y_offset = 0;
    ctx->u_offset = 1;
    ctx->v_offset = 3;
  } else {
    ctx->y_offset = 1;
    ctx->u_offset = 0;
    ctx->v_offset = 2;
  }
}

int32_t clamp_subimages(int32_t count) {
  if (count > MAX_SUBIMAGES)
    return MAX_SUBIMAGES;
  if (count <= 0)
    return 1;
  return count;
}

int32_t clamp_processors(int64_t count) {
  if (count > MAX_PROCESSORS)
    return MAX_PROCESSORS;
  if (count <= 0)
    return 1;
  return static_cast<int32_t>(count);
}

bool sanitize_vals(RawYuvVals *vals) {
  const RawYuvVals before = *vals;
  if (vals->width <= 0)
    vals->width = 0;
  if (vals->height <= 0)
    vals->height = 0;
  vals->subimages_x = clamp_subimages(vals->subimages_x);
  vals->subimages_y = clamp_subimages(vals->subimages_y);
  vals->num_processors = clamp_processors(vals->num_processors);
  return before.width != vals->width || before.height != vals->height ||
         before.subimages_x != vals->subimages_x ||
         before.subimages_y != vals->subimages_y ||
         before.num_processors != vals->num_processors;
}

bool guess_vals(const RawYuvVals &vals, int64_t byte_count, RawYuvVals *guessed) {
  int32_t subimages_x, subimages_y, width, height;
  guess_geometry(&subimages_x, &subimages_y, &width, &height, byte_count);
  if (width == 0 || height == 0)
    return false;
  *guessed = vals;
  guessed->width = width;
  guessed->height = height;
  guessed->subimages_x = subimages_x;
  guessed->subimages_y = subimages_y;
  return true;
}
