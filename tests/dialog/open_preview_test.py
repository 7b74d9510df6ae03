#!/usr/bin/python3
"""GIMP's own Open dialog with the preview of a .422, in GIMP 2.10 or GIMP 3
with its interface, on a private X display:

  open_preview_test.py --host gimp2|gimp3 --plugin FILE --sample FILE
                       --thumbnailer FILE --shots DIR [--chroot-script FILE]

The dialog is brought to a 9520 x 6350 HiRes file (5 x 5 of 1904 x 1270)
by opening it once and cancelling the plug-in's load dialog: GIMP keeps the
Open dialog's folder and file for the next time it shows. Shown again, the
dialog makes the file's preview at once. The profile's thumbnail size
limit is raised above the file's 121 MB, so that selecting the file asks
for the preview, as a click on it does below the limit. GIMP keeps the
preview it shows in the freedesktop cache of the private XDG_CACHE_HOME:
its pixels must be the thumbnail procedure's (the core's thumbnail, which
yuv422-thumbnailer writes too: a preview GIMP made from a whole load would
differ), its keys the full size and the type. The screenshot of the dialog
goes to DIR/open-preview-HOST.png (scripts/update-dialog-screenshots.sh
copies it into docs/). A file whose size fits no geometry gets no preview,
also with a geometry kept from an earlier load that the file would hold.
"""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SESSION = None

MAIN_TITLE = "GNU Image Manipulation Program"
OPEN_TITLE = "Open Image"
LOAD_TITLE = "Load Image from Raw YUV422 Data"
WIDTH, HEIGHT, ACROSS, DOWN = 1904, 1270, 5, 5


def wait_for(what, predicate, seconds):
    """Polls `predicate` until it gives a value; `seconds` bounds a hang."""
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"no {what} within {seconds} s")
        time.sleep(0.1)


class Session:
    """Xvfb and one GIMP with its interface, both ended by their ids."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="rawyuv-open-preview-")
        self.processes = []
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write_end],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def path(self, name):
        return os.path.join(self.work, name)

    def x(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=check, timeout=30).stdout

    def window(self, title):
        found = self.x("search", "--onlyvisible", "--name", f"^{title}$", check=False).split()
        return found[0] if found else None

    def keys(self, window, *keys):
        self.x("windowfocus", "--sync", window)
        self.x("key", "--delay", "50", *keys)

    def type(self, window, text):
        self.x("windowfocus", "--sync", window)
        self.x("type", "--delay", "20", text)

    def again_until(self, act, result, what, every, seconds):
        """Acts, then again every `every` seconds until `result` gives a value."""
        last = [0.0]

        def done():
            if time.monotonic() - last[0] > every:
                last[0] = time.monotonic()
                act()
            return result()
        return wait_for(what, done, seconds)

    def open_dialog(self, main):
        """File > Open by its key. A GIMP that has just shown its window may
        not take keys yet: the key again every few seconds until the dialog
        shows."""
        return self.again_until(lambda: self.keys(main, "ctrl+o"), lambda: self.window(OPEN_TITLE),
                                "Open dialog", 5, 90)

    def gimp_window(self):
        """GIMP's main window, GIMP started first when it is not yet."""
        if not hasattr(self, "log"):
            self.start_gimp()
        return wait_for("GIMP window", lambda: self.window(MAIN_TITLE), 180)

    def start_gimp(self):
        profile = self.path("profile")
        folders = {name: self.path(name) for name in ("home", "cache", "config", "data")}
        for folder in [profile, *folders.values()]:
            os.makedirs(folder)
        plugin_dir = os.path.join(profile, "plug-ins")
        if ARGS.host == "gimp3":
            plugin_dir = os.path.join(plugin_dir, "file-raw-yuv-422")
        os.makedirs(plugin_dir)
        shutil.copy2(ARGS.plugin, os.path.join(plugin_dir, "file-raw-yuv-422"))
        # Values kept from an interactive load of 1000 x 600.
        if ARGS.host == "gimp2":
            # The plug-in's record (valid, processors, width, height,
            # across, down, byte order), kept between sessions.
            with open(os.path.join(profile, "file-raw-yuv-422-load.last"), "wb") as f:
                f.write(struct.pack("<7i", 1, 1, 1000, 600, 1, 1, 0))
        else:
            # The procedure's config as GIMP 3 keeps it.
            os.makedirs(os.path.join(profile, "plug-in-settings"))
            with open(os.path.join(profile, "plug-in-settings",
                                   "GimpProcedureConfigRun-file-raw-yuv-422-load.last"), "w") as f:
                f.write("# settings\n\n(width 1000)\n(height 600)\n(subimages-x 1)\n"
                        "(subimages-y 1)\n(raw-type 0)\n(num-processors 1)\n\n"
                        "# end of settings\n")
        with open(os.path.join(profile, "gimprc"), "w") as f:
            f.write("(thumbnail-filesize-limit 1000000000)\n")
            if ARGS.host == "gimp3":  # no welcome dialog over the window at the first start
                f.write("(show-welcome-dialog no)\n")
        env = [f"DISPLAY={self.display}", f"HOME={folders['home']}",
               f"XDG_CACHE_HOME={folders['cache']}", f"XDG_CONFIG_HOME={folders['config']}",
               f"XDG_DATA_HOME={folders['data']}"]
        if ARGS.host == "gimp2":
            command = ["env", *env, f"GIMP2_DIRECTORY={profile}", "gimp-2.10"]
        else:
            command = [ARGS.chroot_script, "run", "--bind", self.work, "--", "env", *env,
                       f"GIMP3_DIRECTORY={profile}", "gimp-3.0"]
        self.log = open(self.path("gimp.log"), "w")
        self.processes.append(subprocess.Popen(
            [*command, "--no-splash", "--no-data", "--no-fonts"], stdout=self.log,
            stderr=subprocess.STDOUT, start_new_session=True))
        self.cache = folders["cache"]

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, 15)
                except (PermissionError, ProcessLookupError):
                    process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, 9)
                    process.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def rgb_of(png):
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(png)
    data, step, stride = pixbuf.get_pixels(), pixbuf.get_n_channels(), pixbuf.get_rowstride()
    rgb = bytearray()
    for y in range(pixbuf.get_height()):
        for x in range(pixbuf.get_width()):
            rgb += data[y * stride + x * step:y * stride + x * step + 3]
    return pixbuf, bytes(rgb)


def select_in_open_dialog(s, main, picture):
    """Once to the file and back: the plug-in's dialog, cancelled. GIMP
    keeps the file selected for the Open dialog's next showing."""
    dialog = s.open_dialog(main)
    # The first keys may reach the file list before the location entry
    # has the focus: the name again over all of it.
    s.keys(dialog, "ctrl+l")
    s.type(dialog, picture)
    s.keys(dialog, "ctrl+a")
    s.type(dialog, picture)
    # GTK 3's completion of the name may take the first Return.
    load = s.again_until(lambda: s.keys(dialog, "Return"), lambda: s.window(LOAD_TITLE),
                         "load dialog", 10, 60)
    s.keys(load, "Escape")
    wait_for("the load dialog to close", lambda: s.window(LOAD_TITLE) is None, 30)
    dialog = s.window(OPEN_TITLE)
    if dialog:
        s.keys(dialog, "Escape")
        wait_for("the Open dialog to close", lambda: s.window(OPEN_TITLE) is None, 30)


class OpenDialogPreview(unittest.TestCase):
    def test_a_size_that_fits_no_geometry_gets_no_preview_from_the_kept_values(self):
        """Both GIMPs load the whole file when the thumbnail procedure gives
        no preview; for a size that fits no geometry that load must not take
        the values kept from the last interactive load (1000 x 600 here, which
        the file is big enough for): the dialog shows no preview and the
        cache keeps none, only GIMP's note that it failed."""
        s = SESSION
        picture = s.path("odd/odd-size.422")
        os.makedirs(os.path.dirname(picture))
        with open(picture, "wb") as f:
            f.write(bytes(range(256)) * (1200004 // 256) + bytes(1200004 % 256))
        main = s.gimp_window()
        select_in_open_dialog(s, main, picture)

        dialog = s.open_dialog(main)
        name = hashlib.md5(("file://" + picture).encode()).hexdigest() + ".png"
        thumbnails = os.path.join(s.cache, "thumbnails")

        def cached():
            return [os.path.relpath(os.path.join(folder, name), thumbnails)
                    for folder, _, files in os.walk(thumbnails) if name in files]
        found = wait_for("GIMP's preview or its note of none in the thumbnail cache", cached, 60)
        self.assertEqual([entry for entry in found if not entry.startswith("fail/")], [],
                         "GIMP cached a preview of a file whose size gives no geometry")
        s.keys(dialog, "Escape")
        wait_for("the Open dialog to close", lambda: s.window(OPEN_TITLE) is None, 30)


    def test_the_open_dialog_shows_the_thumbnail_procedures_preview_with_the_full_size(self):
        s = SESSION
        picture = s.path("files/hires-5x5.422")
        os.makedirs(os.path.dirname(picture))
        subprocess.run([ARGS.sample, "make", str(WIDTH), str(HEIGHT), str(ACROSS), str(DOWN),
                        picture], check=True)
        main = s.gimp_window()
        select_in_open_dialog(s, main, picture)

        # Shown again on the file: its preview is made at once.
        dialog = s.open_dialog(main)
        uri = "file://" + picture
        name = hashlib.md5(uri.encode()).hexdigest() + ".png"
        thumbnail = wait_for("preview in the thumbnail cache", lambda: next(
            (os.path.join(s.cache, "thumbnails", size, name) for size in ("normal", "large")
             if os.path.exists(os.path.join(s.cache, "thumbnails", size, name))), None), 60)
        # GIMP writes the cache file, then draws the preview: the screenshot
        # once two in a row are the same.
        shots = []

        def settled():
            shot = s.path(f"shot-{len(shots)}.png")
            subprocess.run(["import", "-window", dialog, shot], env=s.env, check=True)
            shots.append(rgb_of(shot)[1])
            return shot if len(shots) > 1 and shots[-1] == shots[-2] else None

        shot = wait_for("the drawn preview", settled, 60)
        shutil.copyfile(shot, os.path.join(ARGS.shots, f"open-preview-{ARGS.host}.png"))

        pixbuf, shown = rgb_of(thumbnail)
        self.assertEqual(pixbuf.get_option("tEXt::Thumb::Image::Width"), str(WIDTH * ACROSS))
        self.assertEqual(pixbuf.get_option("tEXt::Thumb::Image::Height"), str(HEIGHT * DOWN))
        self.assertEqual(pixbuf.get_option("tEXt::Thumb::Mimetype"), "image/x-yuv422")
        self.assertEqual(pixbuf.get_option("tEXt::Thumb::URI"), uri)
        size = max(pixbuf.get_width(), pixbuf.get_height())
        ours = s.path(f"core-{size}.png")
        subprocess.run([ARGS.thumbnailer, "-s", str(size), picture, ours], check=True)
        expected_pixbuf, expected = rgb_of(ours)
        self.assertEqual((pixbuf.get_width(), pixbuf.get_height()),
                         (expected_pixbuf.get_width(), expected_pixbuf.get_height()))
        self.assertTrue(shown == expected, "the preview is not the thumbnail procedure's")

        s.keys(dialog, "Escape")


def missing_tools():
    """The programs the test drives that are not on PATH, as the other
    dialog tests name them."""
    programs = ["Xvfb", "xdotool", "import"]
    if ARGS.host == "gimp2":
        programs.append("gimp-2.10")
    return [program for program in programs if shutil.which(program) is None]


def main():
    global ARGS, SESSION
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", choices=["gimp2", "gimp3"], required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--thumbnailer", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--chroot-script")
    ARGS = parser.parse_args()
    if ARGS.host == "gimp3" and not ARGS.chroot_script:
        parser.error("--host gimp3 needs --chroot-script")
    missing = missing_tools()
    if missing:
        print(f"FAIL: the Open dialog test needs these (scripts/install-deps.sh installs them): "
              f"{', '.join(missing)}", file=sys.stderr)
        return 1
    SESSION = Session()
    try:
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(OpenDialogPreview)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        if not result.wasSuccessful():
            failure = os.path.join(ARGS.shots, f"open-preview-{ARGS.host}-failure.png")
            subprocess.run(["import", "-window", "root", failure], env=SESSION.env)
            print(f"The screen at the failure: {failure}", file=sys.stderr)
            with open(SESSION.path("gimp.log")) as f:
                print("--- GIMP's console ---\n" + f.read()[-4000:], file=sys.stderr)
        return 0 if result.wasSuccessful() else 1
    finally:
        SESSION.close()


if __name__ == "__main__":
    sys.exit(main())
