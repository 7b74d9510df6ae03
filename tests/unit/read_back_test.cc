// Which written geometries a guessing load reads back as another one, and
// the hint that says how to load them as written.
#include <optional>

#include <gtest/gtest.h>

#include "core/texts/read_back.h"
#include "support/geometry.h"

using namespace rawyuv;

namespace {

using rawyuv_test::geometry;

// An empty result stands for three outcomes: the guess is the written geometry itself, it is
// another geometry that puts the same pixels in the same places, or no geometry fits the size.
// Only a guess that would move pixels comes back as a value.
TEST(ReadBack, OnlyAGuessThatMovesPixelsIsReported) {
  const struct {
    const char *what;
    Geometry written;
    std::optional<Geometry> read_as;
  } cases[] = {
      {"UHD whole has the size of a HiRes 2 \u00d7 2", geometry(3840, 2160, 1, 1),
       geometry(1920, 1080, 2, 2)},
      {"the HiRes 2 \u00d7 2 itself", geometry(1920, 1080, 2, 2), std::nullopt},
      {"2 \u00d7 2 of 960 \u00d7 540 is read as one 1920 \u00d7 1080", geometry(960, 540, 2, 2),
       geometry(1920, 1080, 1, 1)},
      {"2 \u00d7 2 of 4 \u00d7 3 is read as one 8 \u00d7 6 by the 4:3 rule", geometry(4, 3, 2, 2),
       geometry(8, 6, 1, 1)},
      {"2 \u00d7 2 of 800 \u00d7 600 is read as one 1600 \u00d7 1200", geometry(800, 600, 2, 2),
       geometry(1600, 1200, 1, 1)},
      // One column of sub-images stores the picture row after row: the
      // whole picture the guess reads is the same.
      {"1 \u00d7 2 of 1920 \u00d7 540 is read as the same rows", geometry(1920, 540, 1, 2), std::nullopt},
      {"sub-images one row high are rows too", geometry(2, 1, 2, 3), std::nullopt},
      {"a size no geometry fits: the load asks", geometry(10, 4, 1, 1), std::nullopt},
      {"a size no geometry fits, in a matrix", geometry(5, 2, 2, 2), std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_back_geometry(c.written), c.read_as);
  }
}

TEST(ReadBack, SameLayoutOnlyWhereEveryPixelStaysPut) {
  // Two sub-images of 1920 × 540, one above the other, store rows 0 to 539 and then 540 to 1079,
  // which is the order of the whole picture.
  EXPECT_TRUE(same_layout(geometry(1920, 1080, 1, 1), geometry(1920, 540, 1, 2)));
  // With a height of 1 the left sub-image holds pixels 0 to 2 and the right one 3 to 5, so the
  // single row is stored unbroken.
  EXPECT_TRUE(same_layout(geometry(6, 1, 1, 1), geometry(3, 1, 2, 1)));
  // Both make a picture of 20 × 8, but after 40 pixels the first goes on down the left half while
  // the second starts its upper right sub-image.
  EXPECT_FALSE(same_layout(geometry(10, 8, 2, 1), geometry(10, 4, 2, 2)));
  // After the first 10 pixels the whole picture continues along row 0, the matrix with row 1 of
  // its left half.
  EXPECT_FALSE(same_layout(geometry(20, 8, 1, 1), geometry(10, 8, 2, 1)));
  EXPECT_FALSE(same_layout(geometry(20, 8, 1, 1), geometry(20, 4, 1, 1)));
}

// A script is told the call, a user of the dialogs what to type into the
// load dialog.
TEST(ReadBack, HintNamesTheGuessAndHowToLoadTheWrittenValues) {
  const Geometry written = geometry(3840, 2160, 1, 1);
  const Geometry read_as = geometry(1920, 1080, 2, 2);
  // 3840 × 2160 × 2 bytes and 4 × 1920 × 1080 × 2 bytes are both 16,588,800, hence the wrong
  // guess. With no wording argument the values follow bare names, and UYVY is given as raw-type 0.
  EXPECT_EQ(read_back_console_line(written, read_as, ByteOrder::UYVY, "file-raw-yuv-422-load-raw",
                                   "/tmp/uhd.422"),
            "'/tmp/uhd.422' will load as 2 \u00d7 2 sub-images of 1920 \u00d7 1080, the geometry "
            "its 16,588,800 bytes are guessed as; to load it as written, call "
            "file-raw-yuv-422-load-raw with width 3840, height 2160, subimages-x 1, "
            "subimages-y 1, raw-type 0\n");
  // A guess of 1 × 1 is worded as one picture. Unlike the console line, the dialog text names no
  // file and ends with a full stop and no newline.
  EXPECT_EQ(read_back_dialog_text(geometry(4, 3, 2, 2), geometry(8, 6, 1, 1), ByteOrder::YUYV,
                                  "file-raw-yuv-422-load-raw"),
            "The file will load as one picture of 8 \u00d7 6, the geometry its 96 bytes are "
            "guessed as; to load it as written, call file-raw-yuv-422-load-raw with width 4, "
            "height 3, subimages-x 2, subimages-y 2, raw-type 1.");
  EXPECT_EQ(read_back_console_line(written, read_as, ByteOrder::YUYV, "file-raw-yuv-422-load",
                                   "uhd.422", ArgumentWording::NAMED),
            "'uhd.422' will load as 2 \u00d7 2 sub-images of 1920 \u00d7 1080, the geometry its "
            "16,588,800 bytes are guessed as; to load it as written, call "
            "file-raw-yuv-422-load with #:width 3840 #:height 2160 #:subimages-x 1 "
            "#:subimages-y 1 #:raw-type 1\n");
  // The DIALOG wording leaves out the procedure name although it is passed, and gives the byte
  // order by name instead of as a raw-type number.
  EXPECT_EQ(read_back_dialog_text(geometry(960, 1080, 2, 1), geometry(1920, 1080, 1, 1),
                                  ByteOrder::UYVY, "file-raw-yuv-422-load-raw",
                                  ArgumentWording::DIALOG),
            "The file will load as one picture of 1920 \u00d7 1080, the geometry its 4,147,200 "
            "bytes are guessed as; to load it as written, open it with width 960, height 1080, "
            "2 \u00d7 1 sub-images, UYVY.");
  EXPECT_EQ(read_back_console_line(written, read_as, ByteOrder::YUYV, "file-raw-yuv-422-load",
                                   "uhd.422", ArgumentWording::DIALOG),
            "'uhd.422' will load as 2 \u00d7 2 sub-images of 1920 \u00d7 1080, the geometry its "
            "16,588,800 bytes are guessed as; to load it as written, open it with width 3840, "
            "height 2160, 1 \u00d7 1 sub-images, YUYV\n");
}

}  // namespace
