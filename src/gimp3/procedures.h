// The GIMP 3 plug-in's procedures and the names of their arguments, which
// scripts give by name (#:width 1920) and under which GIMP keeps the last
// values.
#pragma once

namespace rawyuv::gimp3 {

constexpr char PLUG_IN_BINARY[] = "file-raw-yuv-422";
constexpr char LOAD_PROC[] = "file-raw-yuv-422-load";
constexpr char EXPORT_PROC[] = "file-raw-yuv-422-export";
// The load as a file type chosen in GIMP's Open dialog: it has no
// extension, so GIMP never picks it by itself, and it asks for the
// geometry of every file.
constexpr char LOAD_ASKING_PROC[] = "file-raw-yuv-422-load-asking";

// The extensions both procedures handle, as GIMP 3 takes them.
constexpr char RAW_YUV_EXTENSIONS[] = "uyvy,yuyv,yuv-422,422";

// The name GIMP 3 shows for the format; its export dialog is titled
// "Export Image as " and this name.
constexpr char FORMAT_NAME[] = "Raw YUV-422";

constexpr char ARG_WIDTH[] = "width";
constexpr char ARG_HEIGHT[] = "height";
constexpr char ARG_SUBIMAGES_X[] = "subimages-x";
constexpr char ARG_SUBIMAGES_Y[] = "subimages-y";
constexpr char ARG_RAW_TYPE[] = "raw-type";
constexpr char ARG_PROCESSORS[] = "num-processors";
// The load's precision: 0 8-bit, 1 float (the numbers of Precision).
constexpr char ARG_PRECISION[] = "precision";
// The load's aux argument: the load dialog's choice to open files of a
// known size without it, kept by GIMP with the other values.
constexpr char ARG_OPEN_KNOWN_SIZES[] = "open-known-sizes";

}  // namespace rawyuv::gimp3
