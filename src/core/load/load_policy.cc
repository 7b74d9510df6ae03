/*
 * Holds the decisions of a load as free functions that keep no state between calls and hand
 * results on as small values. Geometry and file size are checked on their own, so a refusal needs
 * no decoding. The decode step runs one decoder, or a second after the first ran out of memory,
 * and packs what happened into a LoadOutcome. Console lines and the failure reason are later
 * derived from that outcome alone, without going back to the file, so the caller has to keep it
 * until both are made.
 */
#include "core/load/load_policy.h"

#include <algorithm>
#include <cerrno>

#include "core/format/load_checks.h"
#include "core/load/decode_sequential.h"
#include "core/texts/size_text.h"

namespace rawyuv {

SettledGeometry settle_geometry(const Geometry &given, int64_t byte_count, SizeRule rule) {
  SettledGeometry settled{sanitized(given), std::nullopt};
  if (rule == SizeRule::EXACT)
    return settled;
  // A size that fits a known geometry always wins over stored values.
  settled.guess = guess_geometry(byte_count);
  // A miss still leaves the guess in the result, so a caller has to ask found() and not just
  // whether guess is set. A hit replaces the matrix along with the size.
  if (settled.guess->found())
    settled.geometry = settled.guess->geometry;
  return settled;
}

std::optional<Reason> input_refusal(const InputFile &file, const char *display_name) {
  switch (file.status()) {
    case InputFile::Status::OPEN:
      return std::nullopt;
    case InputFile::Status::NOT_REGULAR:
      // Only a regular file can hold a picture; opening a pipe for reading
      // would wait for a writer for ever.
      return Reason{G_FILE_ERROR_FAILED,
                    format_text("Could not open '%s' for reading: not a regular file",
                                display_name)};
    case InputFile::Status::IS_FOLDER:
    case InputFile::Status::CANNOT_OPEN:
      break;
  }
  // A default-constructed InputFile is CANNOT_OPEN with number 0, which names no error, so ENOENT
  // stands in. A folder arrives with EISDIR and gets the system's text for that.
  const int number = file.error_number() != 0 ? file.error_number() : ENOENT;
  return Reason{g_file_error_from_errno(number),
                format_text("Could not open '%s' for reading: %s", display_name,
                            g_strerror(number))};
}

LoadCheck check_load(const Geometry &g, int64_t file_size, const char *display_name) {
  if (!has_size(g))
    return {LoadVerdict::NO_GEOMETRY, {G_FILE_ERROR_INVAL, ""}};
  if (!picture_fits_gimp(g))
    return {LoadVerdict::REFUSED,
            {G_FILE_ERROR_INVAL,
             format_text("Could not open '%s': a picture of %" G_GINT64_FORMAT
                         " \u00d7 %" G_GINT64_FORMAT
                         " pixels is larger than GIMP can hold (at most %d pixels each way)",
                         display_name, picture_width(g), picture_height(g),
                         static_cast<int>(MAX_PICTURE_SIDE))}};
  // Comes after the size limit, so the height is small enough for the cast to int in the message.
  if (!file_holds_picture(g, file_size))
    return {LoadVerdict::REFUSED,
            {G_FILE_ERROR_INVAL,
             format_text("Could not open '%s' height: %d larger than filesize / (width \u00d7 2): %s",
                         display_name, static_cast<int>(picture_height(g)),
                         needed_bytes_text(needed_bytes(g, file_size)).c_str())}};
  return {LoadVerdict::LOAD, {G_FILE_ERROR_INVAL, ""}};
}

LoadOutcome load_pixels(const InputFile &file, const LoadSettings &settings, int32_t bpp,
                        PixelSink &sink, bool report_progress, ThreadStarter start_thread) {
  const Geometry &g = settings.geometry;
  const int32_t band_rows = sink.band_rows();
  if (settings.processors >= 2) {
    LoadOutcome outcome{decode_parallel(file, g, settings.order, bpp, sink, report_progress,
                                        settings.processors, start_thread),
                        Decoder::PARALLEL, false, band_rows};
    // Only a lack of memory leads on to the sequential decoder; a failed read is returned as it is
    // and not tried again.
    if (outcome.result.status != DecodeStatus::NO_MEMORY)
      return outcome;
  }
  // One thread needs one band buffer, not several and a read buffer each.
  const bool lacked_memory = settings.processors >= 2;
  // After a parallel attempt this is reached only on NO_MEMORY, which is why the processor count
  // alone settles lacked_memory. The picture is decoded from the start, and the parallel result is
  // dropped along with its list of threads not started.
  return {decode_sequential(file, g, settings.order, bpp, sink, report_progress),
          Decoder::SEQUENTIAL, lacked_memory, band_rows};
}

std::vector<std::string> load_console_lines(const LoadOutcome &outcome,
                                            const char *display_name) {
  std::vector<std::string> lines;
  for (const ThreadNotStarted &t : outcome.result.threads_not_started)
    lines.push_back(format_text(
        "could not start decoder thread %d (%s); its rows are decoded on the main thread\n",
        static_cast<int>(t.worker), t.reason.c_str()));
  if (outcome.parallel_lacked_memory)
    lines.push_back(format_text(
        "not enough memory to decode '%s' on several threads; decoding it on one\n",
        display_name));
  // A failed read in the parallel decoder adds no line here; load_failure reports it for both
  // decoders.
  if (outcome.decoder == Decoder::SEQUENTIAL &&
      outcome.result.status == DecodeStatus::READ_FAILED)
    lines.emplace_back("a stored row could not be read\n");
  return lines;
}

Reason load_failure(const LoadOutcome &outcome, const Geometry &g, const char *display_name) {
  const int number = outcome.result.error_number;
  switch (outcome.result.status) {
    // Leaves the switch for a Reason with an empty text, so the status has to be asked before this
    // function is called.
    case DecodeStatus::DONE:
      break;
    case DecodeStatus::NO_MEMORY:
      // The outcome keeps the sink's own number, so it is brought into range here: 4096 rows asked
      // for a picture of 1080 are reported as 1080. std::clamp needs a height of at least 1.
      return {G_FILE_ERROR_NOMEM,
              format_text("Could not open '%s': not enough memory for a band of %" G_GINT64_FORMAT
                          " \u00d7 %d pixels",
                          display_name, picture_width(g),
                          static_cast<int>(std::clamp<int64_t>(outcome.band_rows, 1,
                                                               picture_height(g))))};
    case DecodeStatus::READ_FAILED:
      // The size was checked before; a file that ends early now has changed.
      if (number == 0)
        return {G_FILE_ERROR_FAILED,
                format_text(
                    "Could not read '%s': the file ended before the whole picture was read",
                    display_name)};
      return {g_file_error_from_errno(number),
              format_text("Could not read '%s': %s", display_name, g_strerror(number))};
  }
  return {G_FILE_ERROR_FAILED, ""};
}

Reason image_creation_failure(const Geometry &g, const char *display_name) {
  return {G_FILE_ERROR_NOMEM,
          format_text("Could not create an image of %" G_GINT64_FORMAT " \u00d7 %" G_GINT64_FORMAT
                      " pixels for '%s'",
                      picture_width(g), picture_height(g), display_name)};
}

}  // namespace rawyuv
