// Scheme text for the calls the integration cases make, built on the
// helpers of scheme/prelude.scm.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/raw_yuv_expect.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

constexpr const char LOAD[] = "file-raw-yuv-422-load";
// GIMP 3 calls a file saver an export procedure and names it so.
inline const char *const SAVE =
    PerHost<const char *>("file-raw-yuv-422-save", "file-raw-yuv-422-export").here();
constexpr const char LOAD_RAW[] = "file-raw-yuv-422-load-raw";

// An expected text written in GIMP 2.10's words, as this host gives it:
// the save procedure under the host's name for it.
inline std::string host_text(const std::string &text) {
  static const std::string kSave2 = "file-raw-yuv-422-save";
  std::string out = text;
  for (size_t at = 0; (at = out.find(kSave2, at)) != std::string::npos; at += std::strlen(SAVE))
    out.replace(at, kSave2.size(), SAVE);
  return out;
}

inline std::string q(const std::string &text) { return scheme_string(text); }

inline std::string n(long long value) { return std::to_string(value); }

// Stores a 28-byte settings record under proc, as an earlier run would.
inline std::string store_record(const char *proc, const RawYuvVals &v) {
  return "(rawyuv-store-record " + q(proc) + " " + n(v.valid) + " " + n(v.num_processors) +
         " " + n(v.width) + " " + n(v.height) + " " + n(v.subimages_x) + " " +
         n(v.subimages_y) + " " + n(v.raw_type) + ")";
}

// The record's 28 bytes, little-endian, as the store keeps them.
inline Bytes record_bytes(const RawYuvVals &v) {
  Bytes bytes;
  for (const int32_t field : {v.valid, v.num_processors, v.width, v.height, v.subimages_x,
                              v.subimages_y, v.raw_type}) {
    const auto u = static_cast<uint32_t>(field);
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<uint8_t>(u >> shift));
  }
  return bytes;
}

// Stores any block of bytes under proc.
inline std::string store_bytes(const char *proc, const Bytes &bytes) {
  std::string list = "(list";
  for (const uint8_t b : bytes)
    list += " " + n(b);
  return "(rawyuv-store-bytes " + q(proc) + " " + list + "))";
}

// Loads `file` with the raw loader in `mode` (a Script-Fu run-mode name or
// number), exports the picture to `ppm` and gives the image's facts.
inline std::string load_and_export(const std::string &mode, const std::string &file,
                                   const std::string &ppm) {
  return "(rawyuv-load-and-export " + mode + " " + q(file) + " " + q(ppm) + ")";
}

// Loads `file` in `mode` with g, raw_type and processors given to the
// loader (GIMP 2.10: the exact-geometry procedure's parameters; GIMP 3: the
// load procedure's named arguments), exports the picture to `ppm` and
// gives the image's facts.
inline std::string load_raw_and_export(const std::string &mode, const std::string &file,
                                       const std::string &ppm, const Geometry &g,
                                       int raw_type, int processors) {
  return "(rawyuv-load-with-geometry-and-export " + mode + " " + q(file) + " " + q(ppm) + " " +
         n(g.width) + " " + n(g.height) + " " + n(g.across) + " " + n(g.down) + " " +
         n(raw_type) + " " + n(processors) + ")";
}

// Saves the picture of `ppm` (opened with GIMP's PNM loader and changed by
// `convert`, a prelude function such as rawyuv-to-gray, or "" for none).
inline std::string save_ppm(const std::string &mode, const std::string &ppm,
                            const std::string &file, int raw_type, int across, int down,
                            const std::string &convert = "") {
  std::string image = "(rawyuv-open-ppm " + q(ppm) + ")";
  if (!convert.empty())
    image = "(" + convert + " " + image + ")";
  return "(rawyuv-save " + mode + " " + image + " " + q(file) + " " + n(raw_type) + " " +
         n(across) + " " + n(down) + ")";
}

}  // namespace rawyuv_test
