#pragma once

namespace rawyuv::gimp2 {

// The two PDB procedures; their names are also the keys of the values GIMP
// keeps between calls.
constexpr const char LOAD_PROC[] = "file-raw-yuv-422-load";
constexpr const char SAVE_PROC[] = "file-raw-yuv-422-save";

// The extensions both handlers register.
constexpr const char RAW_YUV_EXTENSIONS[] = "UYVY, YUYV, YUV-422, 422";

// Number of parameters of the save procedure; calls with any other count are
// refused.
constexpr int SAVE_PARAM_COUNT = 8;

// The load with the geometry exactly as given, for scripts: registered as
// a procedure only, not as a load handler.
constexpr const char LOAD_RAW_PROC[] = "file-raw-yuv-422-load-raw";
constexpr int LOAD_RAW_PARAM_COUNT = 9;

}  // namespace rawyuv::gimp2
