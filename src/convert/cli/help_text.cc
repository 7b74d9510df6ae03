/*
 * Holds the whole --help text as one fixed string, with nothing filled in at run time: first the
 * options by group, then how a run behaves and the exit statuses. Nothing ties the text to the
 * parser. Option names, ranges and defaults are written here a second time, after takes_value,
 * set_valued_option, set_flag and fill_defaults in options.cc and the initial values in Options.
 * An option added, renamed or given another range there still compiles with the old text here, so
 * both have to change together.
 */
#include "convert/cli/options.h"

namespace rawyuv::convert {

// The pointer is to a string literal, so it stays valid for the whole run, is the same text at
// each call and must not be freed or written to. parse_options ends with Outcome::HELP at the
// first -h or --help it reads as an option, before it checks for inputs or for options that clash,
// so the help needs no INPUT. An error in an earlier argument wins over it. In "--outdir --help"
// the second word is taken as the folder's name, and after "--" it is an input.
const char *help_text() {
  // A raw literal: line breaks, quotes and backslashes are printed as they stand, so the
  // backslashes ending the lines of the ffmpeg example reach the user as shell line continuations.
  // The text starts right after the opening parenthesis, which keeps a blank line from coming
  // first. A closing parenthesis directly followed by a double quote would end the literal early,
  // so the text must not contain that pair. Values to keep in step: 0 to 9 for --png-compression
  // is number(0, 9) in set_valued_option, 25 for --fps is Options::fps, and png, or 422 with
  // --encode, comes from fill_defaults.
  return R"(Usage: yuv422-convert [OPTIONS] [--] INPUT...

Converts each INPUT.422 (raw YCbCr 4:2:2, as MagicLantern silent pictures
are) to INPUT.png, or the output named with -o or --outdir, several files at
a time on all cores; with --to y4m, all INPUTs into one video stream; with
--encode, pictures to .422. Names beginning with '-' go after '--'.

Outputs:
  -o, --output FILE       the output of a single INPUT (its extension picks
                          the format), or the file of the --to y4m stream
                          ('-': standard output); a symbolic link FILE is
                          followed: the file it names gets the output (in
                          FILE's format), the link stays
      --outdir DIR        write every output into DIR (made when missing)
      --format EXT        extension of outputs not named with -o: png
                          (default), tif, jpg or ppm; with --gimp, any
                          format GIMP writes. With --encode: 422 (default),
                          uyvy, yuyv or yuv-422, the names the plug-in
                          opens, and -o must end in one of them
      --png-compression L PNG compression level, 0 (none) to 9 (default: the
                          writer's own, fast and small; GIMP's: 9)
      --jpeg-quality Q    JPEG quality, 0 to 100 (default 90)
      --force             convert although two inputs give the same output
                          name (day1/0001.422 and day2/0001.422 with --outdir,
                          or names differing only in case where the output
                          folder's file system ignores case): the last of them
                          in the list is converted, the others are skipped

Geometry (the file does not say it):
      --width N           width of one sub-image
      --height N          height of one sub-image
      --matrix AxB        HiRes matrix: A sub-images across, B down (1x1)
      --yuyv              YUYV byte order (default UYVY, as the camera writes)
      --processors N      threads each file is decoded with (default: the
                          cores shared by the files converted at once; with
                          --gimp, 1)
  Without --width and --height, each file's size picks its geometry (the
  known camera sizes, single or HiRes, then single 4:3 or 16:9 pictures).
  With them, every file is opened with exactly the geometry given, whatever
  its size; --matrix needs them. --yuyv and --processors alone keep the
  guessed geometry. The pixels are the plug-in's, for any processor count.

A video stream:
      --to y4m            write the frames, in the order given, as one
                          YUV4MPEG2 stream (4:2:2 planar, full range, chroma
                          made unsigned: nothing lost, no RGB step) to
                          standard output or to the file of -o; every frame
                          must have the same geometry and none be refused,
                          checked before anything is written
      --fps N             frames a second of the stream (default 25)
  For H.264 (BT.601 full range, as the camera's YCbCr is):
    yuv422-convert --to y4m shots/*.422 | ffmpeg -i - -c:v libx264 -crf 16 \
      -pix_fmt yuv422p -color_range pc -colorspace bt470bg \
      -color_primaries bt470bg -color_trc smpte170m timelapse.mkv

The other way:
      --encode            INPUT is a PNG, TIFF, JPEG or PPM picture (with
                          --gimp: any picture GIMP opens), the output a .422
                          file as the plug-in's export writes it (alpha
                          dropped, gray made RGB, 16 bits reduced as GIMP
                          does), cut into the --matrix given, in the byte
                          order given

How it runs:
  -j, --jobs N            files converted side by side (default: the number
                          of cores, fewer when the memory it may take (the
                          available memory, its cgroup's limit, ulimit -v)
                          would not hold one decoded picture for each, never
                          more than the files); with --gimp, GIMPs side by
                          side
      --gimp 2|3|newest   convert through GIMP 2.10 or GIMP 3 and the
                          file-raw-yuv-422 plug-in instead of in this program
                          (GIMP 3 as gimp-console-3.0 or in this project's
                          Debian 13 chroot); newest: GIMP 3 where it and its
                          plug-in are found, else GIMP 2.10
      --plugin FILE       with --gimp: the plug-in (default: the build's
                          own, for a program in its build folder, else the
                          one installed for you, else the one in GIMP's own
                          plug-in folder, as the package installs it)
      --file-timeout S    with --gimp: stop a file's conversion after S
                          seconds (default: 60 s and 10 s more for every
                          million bytes of the input; 0: no limit); that GIMP
                          is ended, another goes on with the files left
  -v, --verbose           say how many files go side by side; with --gimp,
                          show what GIMP prints, after the number of its GIMP
  -h, --help              show this text
      --version           show the version

With --gimp, each GIMP has a private profile of its own under
$XDG_CACHE_HOME/gimp-session/ (~/.cache when XDG_CACHE_HOME is unset), kept
between runs and made anew when the plug-in changes; your own GIMP settings
are neither read nor changed. A GIMP's results reach this program through a
pipe of its own, never through what GIMP prints, and a file GIMP wrote
counts only once it has been read back whole.

Progress: a line per file as it is done, "INPUT -> OUTPUT" on standard
output or "failed: INPUT: reason" on standard error; on a terminal also a
count of the files done and the time left.

Overwriting: each output is written as a new, unnamed file that takes its
name only when complete and on the disk, so that a failed, stopped or
killed run never leaves a partial picture under an output's name; an
existing file of that name is replaced then, and kept as it was when its
conversion fails. kill -9 leaves nothing where the name was free; where a
file is replaced, or on FAT and exFAT, it can leave a hidden .NAME.XXXXXX
beside it, which the next run writing NAME removes. A name this program
makes (--outdir, or beside the input) is replaced as a name: a symbolic
link there is replaced, what it names left alone. An output that would be
one of the inputs (the same name, or a hard link to it) is refused. Ctrl+C
(SIGINT), SIGTERM and SIGHUP end all work and remove partial outputs; the
outputs completed stay. When this program is killed, its GIMPs and their
work end with it.

Refused and skipped, the other files converted all the same: a missing
file, a folder, anything but a regular file, an unreadable file; with
--gimp, a name that is not valid UTF-8 (GIMP would read it as another name).

Exit status:
  0    every file was converted
  1    a file failed or was refused
  2    a usage error, two inputs that would give the same output name without
       --force, or --to y4m frames of different geometries (nothing is
       written then)
  130, 143, 129
       SIGINT, SIGTERM or SIGHUP ended the run
)";
}

}  // namespace rawyuv::convert
