#include "core/load/exact_values.h"

std::optional<Reason> exact_values_refusal(const Geometry &g, int32_t raw_type,
                                           const char *display_name) {
  if (g.width < 1 || g.height < 1)
    return Reason{G_FILE_ERROR_INVAL,
                  format_text("Could not open '%s': width and height must be 1 or more, not "
                              "%d x %d",
                              display_name, g.width, g.height)};
  if (g.across < 1 || g.across > MAX_SUBIMAGES || g.down < 1 || g.down > MAX_SUBIMAGES)
    return Reason{G_FILE_ERROR_INVAL,
                  format_text("Could not open '%s': subimages-x and subimages-y must be 1 to %d, "
                              "not %d x %d",
                              display_name, static_cast<int>(MAX_SUBIMAGES), g.across, g.down)};
  if (raw_type != raw_type_of(ByteOrder::UYVY) && raw_type != raw_type_of(ByteOrder::YUYV))
    return Reason{G_FILE_ERROR_INVAL,
                  format_text("Could not open '%s': raw-type must be 0 (UYVY) or 1 (YUYV), "
                              "not %d",
                              display_name, raw_type)};
  return std::nullopt;
}

Reason nothing_kept_refusal(const char *display_name) {
  return Reason{G_FILE_ERROR_INVAL,
                format_text("Could not open '%s': no geometry is kept from an earlier "
                            "interactive load; give it with RUN-NONINTERACTIVE",
                            display_name)};
}
