/*
 * Saves a picture by encoding it into an OutputFile and committing that only when the encoding
 * succeeded. save_picture opens the file from a path and can report leftovers of earlier saves;
 * save_picture_to does the rest on a file its caller opened. Both return nothing on success, else
 * a Reason with text for the user.
 */
#include "core/save/save_picture.h"

#include <cerrno>

#include "core/texts/size_text.h"

namespace rawyuv {

std::optional<Reason> output_refusal(const OutputFile &file, const char *display_name) {
  switch (file.status()) {
    case OutputFile::Status::OPEN:
      return std::nullopt;
    case OutputFile::Status::NOT_REGULAR:
      // Opening a pipe for writing would wait for a reader for ever, and a
      // device is no picture file.
      return Reason{G_FILE_ERROR_FAILED,
                    format_text("Could not open '%s' for writing: not a regular file",
                                display_name)};
    case OutputFile::Status::CANNOT_OPEN:
    case OutputFile::Status::IS_FOLDER:
    case OutputFile::Status::FAILED:
    case OutputFile::Status::COMMITTED:
      break;
  }
  // An OutputFile that was never opened has error number 0; ENOENT stands in, so that the message
  // does not end in the text for success.
  const int number = file.error_number() != 0 ? file.error_number() : ENOENT;
  return Reason{g_file_error_from_errno(number),
                format_text("Could not open '%s' for writing: %s", display_name,
                            g_strerror(number))};
}

std::optional<Reason> save_picture(const char *path, const char *display_name,
                                   PixelSource &source, const Geometry &g, ByteOrder order,
                                   int32_t bpp, bool report_progress,
                                   std::string *leftover_lines) {
  OutputFile out = OutputFile::open(path);
  // Asked before the save, since leftovers() lists nothing once the file is committed or failed. A
  // refused file gives an empty list too, and its refusal comes from save_picture_to.
  if (leftover_lines != nullptr)
    for (const OutputFile::Leftover &left : out.leftovers())
      *leftover_lines += format_text(
          "'%s': an earlier save that did not finish left '%s' (%s bytes) beside it; remove "
          "that file once no save is running\n",
          display_name, left.name.c_str(), with_thousands(left.bytes).c_str());
  return save_picture_to(out, display_name, source, g, order, bpp, report_progress);
}

std::optional<Reason> save_picture_to(OutputFile &out, const char *display_name,
                                      PixelSource &source, const Geometry &g, ByteOrder order,
                                      int32_t bpp, bool report_progress) {
  if (std::optional<Reason> refusal = output_refusal(out, display_name))
    return refusal;
  int write_errno = 0;
  const EncodeResult encoded =
      encode_picture(source, g, order, bpp, out, report_progress, &write_errno);
  // Returning without commit() leaves the target as it was; the replacement goes when its
  // OutputFile is destroyed, if a failed write has not removed it already.
  if (encoded != EncodeResult::OK)
    return encode_failure(encoded, write_errno, g.width, display_name);
  if (!out.commit())
    return encode_failure(EncodeResult::WRITE_FAILED, out.error_number(), g.width,
                          display_name);
  return std::nullopt;
}

}  // namespace rawyuv
