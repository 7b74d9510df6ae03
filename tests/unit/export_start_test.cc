// What an image remembers of its layout, read back from a parasite any
// script can attach; the layout an export starts from; and the export
// dialog's notes of what it writes and how it reads back.
#include <cstring>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/save/export_start.h"
#include "core/save/image_layout.h"

using namespace rawyuv;

namespace {

// The fields are the byte order, the sub-images across and the sub-images down, in the same order
// as the three numbers in the parasite's text.
constexpr Layout kUyvy1x1{ByteOrder::UYVY, 1, 1};
constexpr Layout kUyvy2x2{ByteOrder::UYVY, 2, 2};
constexpr Layout kYuyv2x2{ByteOrder::YUYV, 2, 2};

// Passes the length along with the data, so a NUL inside the text reaches the parser instead of
// ending the string early.
std::optional<ImageLayout> read(const std::string &bytes) {
  return image_layout_from(bytes.data(), bytes.size());
}

// A load sets both halves of the record, an export replaces `current` alone, and an export with no
// earlier record leaves `loaded none`. Only the byte order and the two counts are kept, not the
// size: Geometry{10, 2, 2, 5} in YUYV becomes "1 2 5".
TEST(ImageLayout, ReadsBackWhatALoadAndAnExportLeave) {
  const ImageLayout loaded = loaded_layout(Geometry{500, 250, 2, 2}, ByteOrder::YUYV);
  EXPECT_EQ(image_layout_bytes(loaded), "loaded 1 2 2 current 1 2 2");
  const ImageLayout exported = exported_layout(loaded, Geometry{1000, 500, 1, 1}, ByteOrder::UYVY);
  EXPECT_EQ(image_layout_bytes(exported), "loaded 1 2 2 current 0 1 1");
  const ImageLayout only_exported =
      exported_layout(std::nullopt, Geometry{10, 2, 2, 5}, ByteOrder::YUYV);
  EXPECT_EQ(image_layout_bytes(only_exported), "loaded none current 1 2 5");

  for (const ImageLayout &layout : {loaded, exported, only_exported}) {
    const std::optional<ImageLayout> back = read(image_layout_bytes(layout));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->current, layout.current);
    EXPECT_EQ(back->loaded.has_value(), layout.loaded.has_value());
    // The check above does not end the test when it fails, so both optionals are tested again
    // before they are dereferenced.
    if (layout.loaded && back->loaded) {
      EXPECT_EQ(*back->loaded, *layout.loaded);
    }
  }
}

// Text that departs from the form yields no layout at all, whereas a well-formed text with odd
// numbers is accepted and brought into range: counts go to 1..5, so -4 and 77 become 1 and 5. The
// NUL case gives its length, 26, because a string built from the bare literal would end after 12
// characters.
TEST(ImageLayout, ForeignParasitesAreNoLayoutAndCountsAreClamped) {
  const struct {
    const char *what;
    std::string bytes;
    std::optional<Layout> current;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"another form", "2x2 UYVY", std::nullopt},
      {"text after the form", "loaded 0 1 1 current 0 2 2 more", std::nullopt},
      {"cut short", "loaded 0 1 1 current 0 2", std::nullopt},
      {"a NUL inside", std::string("loaded 0 1 1\0current 0 2 2", 26), std::nullopt},
      {"longer than any layout", "loaded " + std::string(80, '1') + " 1 1 current 0 1 1",
       std::nullopt},
      {"counts out of range", "loaded 0 9 0 current 0 -4 77", Layout{ByteOrder::UYVY, 1, 5}},
      {"a byte order but 1 is UYVY", "loaded none current 7 2 2", kUyvy2x2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ImageLayout> layout = read(c.bytes);
    ASSERT_EQ(layout.has_value(), c.current.has_value());
    if (layout) {
      EXPECT_EQ(layout->current, *c.current);
    }
  }
  // A null pointer must give no layout even when the size claims there are bytes to read.
  EXPECT_FALSE(image_layout_from(nullptr, 4));
  // The loaded half is clamped like the current one: 9 across becomes 5 and 0 down becomes 1.
  const std::optional<ImageLayout> clamped = read("loaded 0 9 0 current 0 1 1");
  ASSERT_TRUE(clamped && clamped->loaded);
  EXPECT_EQ(*clamped->loaded, (Layout{ByteOrder::UYVY, 5, 1}));
}

// The image's own record comes first, then the guess, then one picture. The kept order passed in
// is YUYV, so the UYVY result of the first case can only have come from the record.
TEST(StartingLayout, TheImagesOwnLayoutElseAKnownShapeOrOnePicture) {
  // The guess is made from a byte count alone, and 2160 × 3840 has the same count as 3840 × 2160.
  // The last case therefore needs the sides to be compared as well.
  const GeometryGuess uhd = guess_geometry(int64_t{3840} * 2160 * 2);
  const GeometryGuess none = guess_geometry(int64_t{1000} * 500 * 2);
  const ImageLayout loaded_whole = loaded_layout(Geometry{3840, 2160, 1, 1}, ByteOrder::UYVY);
  const struct {
    const char *what;
    std::optional<ImageLayout> image;
    GeometryGuess guess;
    int64_t width, height;
    Layout start;
  } cases[] = {
      {"a UHD picture loaded whole stays whole", loaded_whole, uhd, 3840, 2160, kUyvy1x1},
      {"a UHD picture from elsewhere takes the HiRes matrix", std::nullopt, uhd, 3840, 2160,
       Layout{ByteOrder::YUYV, 2, 2}},
      {"no known shape: one picture in the kept order", std::nullopt, none, 1000, 500,
       Layout{ByteOrder::YUYV, 1, 1}},
      {"a guess of another picture's shape is not taken", std::nullopt, uhd, 2160, 3840,
       Layout{ByteOrder::YUYV, 1, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(starting_layout(c.image, c.guess, c.width, c.height, ByteOrder::YUYV), c.start);
  }
}

// The comparison uses the layout that is really written, not the one chosen: 3 across does not
// divide 1000, so the picture goes out whole and matches a load as one picture. Without a loaded
// layout there is nothing to differ from, and the second line of text is left out.
TEST(ExportNote, SaysWhatIsWrittenAndMarksALayoutOtherThanTheLoadedOne) {
  const struct {
    const char *what;
    Layout chosen;
    std::optional<Layout> loaded;
    const char *text;
    bool differs;
  } cases[] = {
      {"the loaded layout", kUyvy1x1, kUyvy1x1,
       "Writes one picture of 1000 \u00d7 500, 1,000,000 bytes.\nThe image was loaded as one "
       "picture, UYVY.",
       false},
      {"another matrix", kUyvy2x2, kUyvy1x1,
       "Writes 4 sub-images of 500 \u00d7 250, 1,000,000 bytes.\nThe image was loaded as one "
       "picture, UYVY.",
       true},
      {"another byte order", kUyvy2x2, kYuyv2x2,
       "Writes 4 sub-images of 500 \u00d7 250, 1,000,000 bytes.\nThe image was loaded as 2 "
       "\u00d7 2 sub-images, YUYV.",
       true},
      {"a matrix that does not divide is written whole", Layout{ByteOrder::UYVY, 3, 1}, kUyvy1x1,
       "Writes one picture of 1000 \u00d7 500, 1,000,000 bytes.\nThe image was loaded as one "
       "picture, UYVY.",
       false},
      {"an image that was not loaded", kYuyv2x2, std::nullopt,
       "Writes 4 sub-images of 500 \u00d7 250, 1,000,000 bytes.", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ExportNote note = export_note(1000, 500, c.chosen, c.loaded);
    EXPECT_EQ(note.text, c.text);
    EXPECT_EQ(note.differs_from_load, c.differs);
  }
}

// The read-back hints the dialog keeps room for are those it shows: for a
// 1920 × 1080 picture, every matrix that divides it into sub-images that
// are not rows of it (the picture then reads back as one), in both byte
// orders, and none more.
TEST(ExportNotes, TheRoomKeptIsForEveryHintTheChoicesShow) {
  // Compared as a list below, so it must hold the hints in the order of the loops: byte order,
  // then across, then down.
  const std::vector<std::string> kept = read_back_dialog_texts(1920, 1080);
  std::vector<std::string> shown;
  for (const ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV})
    for (int across = 1; across <= 5; ++across)
      for (int down = 1; down <= 5; ++down) {
        const std::string hint =
            export_notes(1920, 1080, Layout{order, across, down}, std::nullopt).read_back;
        // An empty hint belongs to a choice that has nothing to warn about, and no room is kept
        // for it.
        if (!hint.empty())
          shown.push_back(hint);
      }
  EXPECT_EQ(kept, shown);
  // Two empty lists would be equal too, so the comparison above proves something only if at least
  // one hint was shown.
  ASSERT_FALSE(shown.empty());
  // The numbers follow from the picture: 1920 × 1080 × 2 = 4,147,200 bytes, and 2 × 2 sub-images
  // of it are 960 × 540.
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "The file will load as one picture of 1920 \u00d7 1080, the geometry its "
                      "4,147,200 bytes are guessed as; to load it as written, open it with width "
                      "960, height 540, 2 \u00d7 2 sub-images, YUYV."),
            shown.end());
  // A picture no known geometry fits reads back as nothing else.
  EXPECT_TRUE(read_back_dialog_texts(40, 20).empty());
}

}  // namespace
