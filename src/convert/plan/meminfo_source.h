// The file that available_memory() reads: /proc/meminfo in the shipped
// program (shipped_seams.cc); in the test build (test_seams.cc) the file
// YUV422_CONVERT_MEMINFO names, when set, so that the tests choose how
// much memory there is.
#pragma once

namespace rawyuv::convert {

const char *meminfo_path();

}  // namespace rawyuv::convert
