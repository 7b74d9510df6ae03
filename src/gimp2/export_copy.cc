/*
 * Passes the address of its own ids to GIMP's export, so target_ names either the caller's image
 * or a copy, and records which, since the destructor may delete only a copy.
 */
#include "gimp2/export_copy.h"

#include <libgimp/gimpui.h>

namespace rawyuv::gimp2 {

namespace {

// The name GIMP's export dialog gives the format.
constexpr char FORMAT_NAME[] = "Raw YUV-422";

}  // namespace

ExportCopy::ExportCopy(SaveTarget given, bool display) : target_(given) {
  if (display)
    gimp_ui_init("file-raw-yuv-422", TRUE);
  const auto capabilities =
      GimpExportCapabilities(GIMP_EXPORT_CAN_HANDLE_RGB | GIMP_EXPORT_CAN_HANDLE_ALPHA);
  switch (gimp_export_image(&target_.image_id, &target_.drawable_id, FORMAT_NAME, capabilities)) {
    case GIMP_EXPORT_CANCEL:
      cancelled_ = true;
      break;
    case GIMP_EXPORT_EXPORT:
      copied_ = true;
      break;
    case GIMP_EXPORT_IGNORE:
      break;
  }
}

ExportCopy::~ExportCopy() {
  // After GIMP_EXPORT_IGNORE the ids are still the caller's own, and deleting would destroy the
  // user's image.
  if (copied_)
    gimp_image_delete(target_.image_id);
}

}  // namespace rawyuv::gimp2
