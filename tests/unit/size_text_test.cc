// The words for byte counts that the dialogs and messages of every shell
// share: thousands separators, the bytes a geometry needs against the
// file's size, and why a size chose no geometry.
#include <cstdint>

#include <gtest/gtest.h>

#include "core/dialogs/dialog_notes.h"
#include "core/texts/size_text.h"
#include "support/geometry.h"

using namespace rawyuv;

namespace {

using rawyuv_test::geometry;

TEST(WithThousands, GroupsOfThreeDigitsFromTheRight) {
  const struct {
    int64_t count;
    const char *text;
  } cases[] = {
      {0, "0"},           {999, "999"},
      {1000, "1,000"},    {16588800, "16,588,800"},
      {-1, "-1"},         {-1234567, "-1,234,567"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(with_thousands(c.count), c.text) << c.count;
}

TEST(NeededBytes, SaysHowTheGeometryAndTheFileDiffer) {
  const struct {
    Geometry g;
    int64_t file_size;
    bool differs, short_of_file;
    const char *text;
  } cases[] = {
      {geometry(3840, 2160, 1, 1), 1200000, true, true,
       "needs 16,588,800 bytes; the file has 1,200,000"},
      {geometry(1920, 1080, 2, 2), 16588800, false, false,
       "needs 16,588,800 bytes, as many as the file has"},
      // Bytes after the picture are allowed, but still not what was chosen.
      {geometry(10, 4, 1, 1), 81, true, false, "needs 80 bytes; the file has 81"},
      {geometry(4, 2, 1, 1), -1, true, true, "needs 16 bytes; the file's size is not known"},
      // Beyond 32 bits: no product wraps.
      {geometry(524288, 524288, 1, 1), 80, true, true,
       "needs 549,755,813,888 bytes; the file has 80"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const NeededBytes n = needed_bytes(c.g, c.file_size);
    EXPECT_EQ(n.differs(), c.differs);
    EXPECT_EQ(n.short_of_file(), c.short_of_file);
    EXPECT_EQ(needed_bytes_text(n), c.text);
  }
}

TEST(FileSizeText, NameThenBytes) {
  EXPECT_EQ(file_size_text("pattern.422", 1486848), "pattern.422, 1,486,848 bytes");
}

TEST(GuessMissNote, ExplainsEveryMissAndNothingForAHit) {
  const struct {
    int64_t bytes;
    const char *note;
  } cases[] = {
      {1486848, ""},  // 1056 x 704
      {4800, "No known geometry has 4,800 bytes: enter the width, height and matrix."},
      {1000001,
       "1,000,001 bytes cannot be a whole picture: enter the width, height and matrix."},
      {2, "2 bytes cannot be a whole picture: enter the width, height and matrix."},
      // Even and larger than a guess looks at.
      {6000000000, "No known geometry has 6,000,000,000 bytes: enter the width, height and "
                   "matrix."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(guess_miss_note(guess_geometry(c.bytes), c.bytes), c.note) << c.bytes;
}

}  // namespace

// The dialogs' note rules (core/dialogs/dialog_notes.h), one table for
// both shells: a warning when the bytes differ, Open off when the file is
// too short, warnings in bold and every note escaped.
TEST(DialogNotes, NeededBytesNoteWarnsAndTurnsOpenOff) {
  struct Case {
    const char *what;
    int64_t file_size;
    bool warning, open_allowed;
  } cases[] = {
      {"as many as needed", 8 * 6 * 2, false, true},
      {"longer than needed", 8 * 6 * 2 + 1, true, true},
      {"too short", 8 * 6 * 2 - 1, true, false},
      {"size not known", -1, true, false},
  };
  const Geometry g{8, 6, 1, 1};
  for (const Case &c : cases) {
    const NeededBytesNote note = needed_bytes_note(g, c.file_size);
    EXPECT_EQ(note.text, needed_bytes_text(needed_bytes(g, c.file_size))) << c.what;
    EXPECT_EQ(note.warning, c.warning) << c.what;
    EXPECT_EQ(note.open_allowed, c.open_allowed) << c.what;
  }
}

TEST(DialogNotes, WarningsAreBoldAndEveryNoteIsEscaped) {
  EXPECT_EQ(note_markup("a < b & c", false), "a &lt; b &amp; c");
  EXPECT_EQ(note_markup("a < b", true), "<b>a &lt; b</b>");
}
