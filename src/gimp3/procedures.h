// The GIMP 3 plug-in's procedures and the names of their arguments, which
// scripts give by name (#:width 1920) and under which GIMP keeps the last
// values.
#pragma once

constexpr char PLUG_IN_BINARY[] = "file-raw-yuv-422";
constexpr char LOAD_PROC[] = "file-raw-yuv-422-load";
constexpr char EXPORT_PROC[] = "file-raw-yuv-422-export";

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
