// What both GIMP shells register for thumbnails and the file type: the
// thumbnail procedure's name and documentation, and the MIME type the
// desktop's shared-mime-info package (desktop/file-raw-yuv-422.xml) defines.
#pragma once

namespace rawyuv {

namespace texts {

constexpr char THUMB_PROC[] = "file-raw-yuv-422-load-thumb";
constexpr char THUMB_BLURB[] = "Loads a thumbnail of a raw YUV422 (YCbCr) image";
constexpr char THUMB_HELP[] =
    "Makes a small preview of a raw YCbCr .422 file, single or HiRes, with the width, height "
    "and matrix that the file's size gives and the camera's byte order (UYVY). Reads only the "
    "rows it samples. A file whose size fits no known geometry has no thumbnail.";
constexpr char MIME_TYPE[] = "image/x-yuv422";

}  // namespace texts

}  // namespace rawyuv
