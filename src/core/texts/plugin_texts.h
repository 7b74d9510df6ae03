// The words the plug-in shows in either GIMP: the procedures'
// documentation, the dialogs' titles, labels and tooltips, so that GIMP
// 2.10 and GIMP 3 users read the same.
#pragma once

namespace rawyuv {

namespace texts {

// A constexpr array at namespace scope has internal linkage, so each source that includes this
// header has its own copy and the definitions do not clash at link time.
constexpr char AUTHOR[] = "The file-raw-yuv-422 developers";
constexpr char DATE[] = "Oct 2012";

constexpr char LOAD_BLURB[] = "Load raw YUV422 (YCbCr) images, specifying image information";
constexpr char LOAD_MENU_LABEL[] = "Raw YUV422 image data";
// The compiler joins the pieces into one literal and puts nothing between them: each piece but the
// last ends in its own space, without which two words would run together.
constexpr char LOAD_HELP[] =
    "Load raw YCbCr .422 image files that were shot in SILENT mode with Canon EOS Cameras "
    "that are running the free MagicLantern software add on (using raw_type 0:UYVY). "
    "load supports both single images and MagicLantern HiRes images, that are tiled images "
    "built up as a matrix of N \u00d7 M subimages in one file. "
    "This file load plug-in uses a singlethread and a multithreaded implementation that runs "
    "faster on systems with more than one Processor. (but uses more memory resources than the "
    "singlethreded implementation) "
    "Note that there are other YUV colormodel variants that are not supported here. "
    "Read more about YUV variants at https://en.wikipedia.org/wiki/YUV "
    "Note that there is another plug-in for the GIMP that supports a variety of raw file types at "
    "https://gitlab.gnome.org/GNOME/gimp/-/blob/gimp-2-10/plug-ins/common/file-raw-data.c "
    "(but this does NOT work properly on .422 files written by MagicLantern).";

constexpr char SAVE_BLURB[] = "Dump images to disk in raw YUV422(YCbCr) format";
constexpr char SAVE_HELP[] =
    "Dump images to disk in raw YCbCr format optionally as single image or tiled as matrix of "
    "subimages (same style as MagicLantern HiRes silent mode pictures)";

// The load with the geometry exactly as given, for scripts.
constexpr char LOAD_RAW_BLURB[] =
    "Load raw YUV422 (YCbCr) images with the geometry given, without guessing it from the file "
    "size";
// The least size is two bytes for each pixel of the whole matrix: 2 × 2 sub-images of 1920 × 1080
// need 1920 × 2 × 1080 × 2 × 2 = 16,588,800 bytes. The names subimages-x, subimages-y and raw-type
// are also written out by exact_arguments in read_back.cc, so a renamed argument has to change in
// both places.
constexpr char LOAD_RAW_HELP[] =
    "Loads a raw YCbCr 4:2:2 file as a matrix of subimages-x by subimages-y sub-images of "
    "width by height pixels each, in the byte order raw-type, exactly as given: unlike "
    "file-raw-yuv-422-load, the size of the file does not choose the geometry. The file must "
    "hold at least width \u00d7 subimages-x \u00d7 height \u00d7 subimages-y \u00d7 2 bytes. "
    "RUN-INTERACTIVE opens the load dialog on these values, or with width and height 0 (as "
    "GIMP's Open dialog calls it when it is chosen as the file type) on the size's guess or "
    "the values of the last interactive load, as file-raw-yuv-422-load does, but always; "
    "RUN-WITH-LAST-VALS takes the values of the last interactive load instead of the "
    "parameters.";

// Descriptions of the arguments scripts give.
constexpr char WIDTH_EXACT_BLURB[] = "width of one sub-image in pixels, 1 or more.";
constexpr char HEIGHT_EXACT_BLURB[] = "height of one sub-image in pixels, 1 or more.";
// Here 0 is a value of its own that leaves the number to GIMP, unlike the width and height above,
// whose texts start at 1.
constexpr char PROCESSORS_EXACT_BLURB[] =
    "processors to decode with 1 .. 32; 0: GIMP's num-processors.";
// The number a script passes as raw-type; the hint in read_back.cc prints it from raw_type_of.
constexpr char RAW_TYPE_BLURB[] = "0: UYVY 1:YUYV byte order.";
// The range is typed into this string and the next, not built from a constant: a change of the
// limits has to be carried over by hand.
constexpr char SUBIMAGES_X_BLURB[] = "number of horizontal subimage tiles 1 .. 5.";
constexpr char SUBIMAGES_Y_BLURB[] = "number of vertical subimage tiles 1 .. 5.";

constexpr char LOAD_DIALOG_TITLE[] = "Load Image from Raw YUV422 Data";
constexpr char SAVE_DIALOG_TITLE[] = "Raw YUV-422 Image Save";
constexpr char IMAGE_FRAME[] = "Image";
// In a GTK mnemonic label the underscore makes the next letter the keyboard shortcut and is not
// drawn. T, W, H and K are taken by the labels here, so a new shortcut beside them needs another
// letter.
constexpr char LABEL_BYTE_ORDER[] = "Image _Type:";
constexpr char LABEL_PROCESSORS[] = "Number of Processors:";
constexpr char LABEL_WIDTH[] = "_Width of SubImage:";
constexpr char LABEL_HEIGHT[] = "_Height of SubImage:";
constexpr char LABEL_SUBIMAGES_X[] = "SubImagesX:";
constexpr char LABEL_SUBIMAGES_Y[] = "SubImagesY:";

// The load dialog's choice to open files of a known size at once, and
// the file type under which GIMP's Open dialog asks for every file.
constexpr char LABEL_OPEN_KNOWN_SIZES[] = "Open files of a _known size without asking";
// Quotes LOAD_ASKING_MENU_LABEL word for word, since the user has to find that entry in the list
// of file types: the two strings change together.
constexpr char TOOLTIP_OPEN_KNOWN_SIZES[] =
    "From now on, open a file whose size gives its geometry with that geometry at once, "
    "without this dialog; a file of any other size still shows it. To choose the geometry of "
    "a file all the same, open it with the file type \"Raw YUV422 image data, asking for the "
    "geometry\" (Select File Type in the Open dialog).";
constexpr char LOAD_ASKING_MENU_LABEL[] = "Raw YUV422 image data, asking for the geometry";

constexpr char TOOLTIP_PROCESSORS[] =
    "Number of processors that shall be used for loading the image in parallel";
// This is the width of one tile, not of the picture: with 2 horizontal tiles, 1920 here makes a
// picture 3840 pixels wide.
constexpr char TOOLTIP_WIDTH[] =
    "Width of the tiles in the sub image matrix (or width for simple images with matrix 1 \u00d7 1)";
constexpr char TOOLTIP_HEIGHT[] =
    "Height of the tiles in the sub image matrix (or height for simple images with matrix 1 \u00d7 1)";
constexpr char TOOLTIP_SUBIMAGES_X[] =
    "Number of horizontal tiles in the sub image matrix in MagicLantern typical HiRes images. "
    "(use 1 for simple image)";
constexpr char TOOLTIP_SUBIMAGES_Y[] =
    "Number of vertical tiles in the sub image matrix in MagicLantern typical HiRes images. "
    "(use 1 for simple image)";

}  // namespace texts

}  // namespace rawyuv
