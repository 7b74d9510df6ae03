#!/usr/bin/python3
"""The desktop's part with real clients, in two groups:

  desktop_test.py thumbnailer ...   yuv422-thumbnailer on its own: the PNG it
      writes (size, keys, pixels against the whole picture scaled down), the
      inputs and outputs it refuses without blocking or leaving a partial
      file, and its memory on a 2 GiB sparse file.
  desktop_test.py install ...       what `cmake --install --component desktop`
      puts under a DESTDIR: every file, the entry naming the installed
      program, valid for desktop-file-validate and update-mime-database;
      and what --component glycin puts there: glycin's loader and the
      keyfile naming it for image/x-yuv422 and text/plain.
  desktop_test.py factory ...       GNOME's thumbnail factory, GIO and
      xdg-mime with the MIME type, the .thumbnailer and the desktop entry in
      a private XDG_DATA_HOME, and the thumbnailer in a private folder under
      /usr/local/lib (the factory's bubblewrap sandbox sees /usr only; root).

Nothing outside the private folders changes; they are removed afterwards,
also when a test fails. Run with /usr/bin/python3 (python3-gi).
"""
import argparse
import configparser
import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ARGS = None
WORK = None  # the private folder of this run

MIME = "image/x-yuv422"
COMMENT = "Raw YUV 4:2:2 picture"
DESKTOP_ID = "file-raw-yuv-422-gimp.desktop"

# (name, width, height, across, down): geometries the size guess gives.
GEOMETRIES = [
    ("single-1920x1080", 1920, 1080, 1, 1),
    ("hires-2x2-of-1920x1080", 1920, 1080, 2, 2),
    ("hires-3x2-of-1872x1080", 1872, 1080, 3, 2),
    ("shape-4x3-1600x1200", 1600, 1200, 1, 1),
    ("shape-16x9-48x27", 48, 27, 1, 1),
]


def path(name):
    return os.path.join(WORK, name)


def make_sample(name, width, height, across, down, extension=".422"):
    out = path(name + extension)
    subprocess.run([ARGS.sample, "make", str(width), str(height), str(across), str(down), out],
                   check=True)
    return out


def thumbnail_size(width, height, longest):
    """The size the conventions expect: the longer side `longest`, never up."""
    longer = max(width, height)
    if longer <= longest:
        return width, height
    return tuple(max(1, (side * longest * 2 + longer) // (longer * 2)) for side in (width, height))


def read_ppm(ppm):
    with open(ppm, "rb") as f:
        data = f.read()
    magic, width, height, maxval, pixels = data.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    return int(width), int(height), pixels


def expected_pixels(raw, width, height):
    ppm = raw + ".expected.ppm"
    subprocess.run([ARGS.sample, "expect", raw, str(width), str(height), ppm], check=True)
    return read_ppm(ppm)[2]


def pixbuf_of(png):
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    return GdkPixbuf.Pixbuf.new_from_file(png)


def rgb_of(pixbuf):
    """R, G, B of every pixel, rows back to back, whatever the rowstride and alpha."""
    data = pixbuf.get_pixels()
    step = pixbuf.get_n_channels()
    out = bytearray()
    for y in range(pixbuf.get_height()):
        row = data[y * pixbuf.get_rowstride():]
        for x in range(pixbuf.get_width()):
            out += row[x * step:x * step + 3]
    return bytes(out)


def mean_difference(a, b):
    assert len(a) == len(b), (len(a), len(b))
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def run_thumbnailer(*args, executable=None):
    """Runs the thumbnailer; 60 s is a bound for a hang, not a speed."""
    return subprocess.run([executable or ARGS.thumbnailer, *args], capture_output=True,
                          text=True, timeout=60)


def run_with_data_limit(limit_bytes, *args):
    """Runs the thumbnailer with its heap and private mappings limited."""
    def limit():
        resource.setrlimit(resource.RLIMIT_DATA, (limit_bytes, limit_bytes))
    return subprocess.run([ARGS.thumbnailer, *args], capture_output=True, text=True, timeout=60,
                          preexec_fn=limit)


def sparse_file(name, size):
    out = path(name)
    with open(out, "wb") as f:
        f.truncate(size)
    return out


class Thumbnailer(unittest.TestCase):
    def test_writes_the_thumbnail_of_each_geometry_with_the_conventions_keys(self):
        for name, width, height, across, down in GEOMETRIES:
            for size in (128, 256):
                with self.subTest(name=name, size=size):
                    raw = make_sample(f"{name}-{size}", width, height, across, down)
                    png = raw + ".png"
                    result = run_thumbnailer("-s", str(size), raw, png)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    pixbuf = pixbuf_of(png)
                    full = (width * across, height * down)
                    tw, th = thumbnail_size(*full, size)
                    self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (tw, th))
                    self.assertEqual(pixbuf.get_option("tEXt::Thumb::Image::Width"), str(full[0]))
                    self.assertEqual(pixbuf.get_option("tEXt::Thumb::Image::Height"), str(full[1]))
                    self.assertEqual(pixbuf.get_option("tEXt::Thumb::Mimetype"), MIME)
                    self.assertEqual(pixbuf.get_option("tEXt::Thumb::Size"),
                                     str(os.path.getsize(raw)))
                    self.assertEqual(pixbuf.get_option("tEXt::Thumb::URI"), "file://" + raw)
                    self.assertEqual(pixbuf.get_option("tEXt::Thumb::MTime"),
                                     str(int(os.stat(raw).st_mtime)))
                    self.assertLess(mean_difference(rgb_of(pixbuf),
                                                    expected_pixels(raw, tw, th)), 1.5)

    def test_refuses_what_it_cannot_thumbnail_without_blocking_or_writing(self):
        os.mkfifo(path("fifo.422"))
        os.mkdir(path("folder.422"))
        with open(path("no-geometry.422"), "wb") as f:
            f.write(bytes(4802))
        cases = [
            # (name, input, exit status, part of the message)
            ("fifo", path("fifo.422"), 1, "not a regular file"),
            ("folder", path("folder.422"), 1, "Is a directory"),
            ("missing", path("missing.422"), 1, "No such file or directory"),
            ("no-geometry", path("no-geometry.422"), 1, "fits no known picture geometry"),
            ("beyond-32-bits", sparse_file("3gib.422", 3 << 30), 1,
             "fits no known picture geometry"),
        ]
        for name, source, status, message in cases:
            for existing in (None, b"the old thumbnail"):
                with self.subTest(name=name, existing=existing is not None):
                    out = path(f"{name}-{existing is not None}.png")
                    if existing:
                        with open(out, "wb") as f:
                            f.write(existing)
                    result = run_thumbnailer("-s", "128", source, out)
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertIn(message, result.stderr)
                    if existing:
                        with open(out, "rb") as f:
                            self.assertEqual(f.read(), existing)
                    else:
                        self.assertFalse(os.path.exists(out))
                    self.assertEqual(sorted(n for n in os.listdir(WORK) if n.startswith(".")), [],
                                     "no partial output left behind")

    def test_refuses_outputs_it_cannot_write_and_bad_arguments(self):
        raw = make_sample("refused-outputs", 1920, 1080, 1, 1)
        os.mkfifo(path("out-fifo.png"))
        for name, args, status, message in [
            ("output-fifo", ["-s", "128", raw, path("out-fifo.png")], 1, "not a regular file"),
            ("output-folder-missing", ["-s", "128", raw, path("no/such/folder.png")], 1,
             "Could not write"),
            ("size-0", ["-s", "0", raw, path("size-0.png")], 2, "not a number from 1 to 4096"),
            ("size-4097", ["--size=4097", raw, path("size-4097.png")], 2,
             "not a number from 1 to 4096"),
            ("size-not-a-number", ["-s", "12x", raw, path("size-x.png")], 2, "not a number"),
            ("no-output", ["-s", "128", raw], 2, "INPUT and OUTPUT are needed"),
            ("unknown-option", ["-q", raw, path("q.png")], 2, "unknown option -q"),
        ]:
            with self.subTest(name=name):
                result = run_thumbnailer(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                output = args[-1]
                if name == "output-fifo":
                    self.assertTrue(stat.S_ISFIFO(os.stat(output).st_mode))
                elif output.endswith(".png"):
                    self.assertFalse(os.path.exists(output))

    def test_memory_is_bounded_by_the_thumbnail_not_the_picture(self):
        # 43680 x 24570, the largest 16:9 picture a size gives: 2 GiB of holes,
        # 3 GiB as RGB. The thumbnail, a few picture rows and the libraries fit
        # in 32 MiB of data; a decode of the picture would not.
        sparse = sparse_file("sparse-16x9.422", 43680 * 24570 * 2)
        for size in ("256", "1024"):
            with self.subTest(size=size):
                out = path(f"sparse-{size}.png")
                result = run_with_data_limit(32 << 20, "-s", size, sparse, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(pixbuf_of(out).get_option("tEXt::Thumb::Image::Width"), "43680")

    def test_says_its_version_and_usage(self):
        result = run_thumbnailer("--version")
        self.assertEqual((result.returncode, result.stdout),
                         (0, f"yuv422-thumbnailer {ARGS.version}\n"))
        result = run_thumbnailer("--help")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("Usage: yuv422-thumbnailer [-s SIZE] INPUT OUTPUT"))


class Factory(unittest.TestCase):
    """GNOME's thumbnail factory and GIO see the installed files."""

    @classmethod
    def setUpClass(cls):
        import gi
        gi.require_version("GnomeDesktop", "3.0")
        from gi.repository import Gio, GLib, GnomeDesktop
        cls.Gio, cls.GLib, cls.GnomeDesktop = Gio, GLib, GnomeDesktop

    def content_type(self, file):
        info = self.Gio.File.new_for_path(file).query_info("standard::content-type", 0, None)
        return info.get_content_type()

    def test_gio_and_xdg_mime_report_the_type_by_each_extension(self):
        raw = make_sample("by-extension", 48, 27, 1, 1, "")
        for extension in (".422", ".uyvy", ".yuyv", ".yuv-422", ".UYVY"):
            with self.subTest(extension=extension):
                named = path("by-extension" + extension)
                shutil.copyfile(raw, named)
                self.assertEqual(self.content_type(named), MIME)
                for desktop in ("", "GNOME"):
                    env = dict(os.environ, XDG_CURRENT_DESKTOP=desktop)
                    result = subprocess.run(["xdg-mime", "query", "filetype", named],
                                            capture_output=True, text=True, env=env, timeout=60)
                    self.assertEqual(result.stdout.strip(), MIME, f"{desktop}: {result.stderr}")
        self.assertEqual(self.Gio.content_type_get_description(MIME), COMMENT)
        self.assertEqual(self.Gio.content_type_get_generic_icon_name(MIME), "image-x-generic")

    def test_gio_lists_gimp_for_the_type_but_not_in_menus(self):
        apps = {app.get_id(): app for app in self.Gio.AppInfo.get_all_for_type(MIME)}
        self.assertIn(DESKTOP_ID, apps)
        self.assertFalse(apps[DESKTOP_ID].should_show())
        self.assertTrue(apps[DESKTOP_ID].get_commandline().startswith("gimp "))

    def test_factory_makes_and_saves_thumbnails_that_look_like_the_pictures(self):
        size = self.GnomeDesktop.DesktopThumbnailSize.NORMAL  # 128
        factory = self.GnomeDesktop.DesktopThumbnailFactory.new(size)
        for name, width, height, across, down in GEOMETRIES:
            with self.subTest(name=name):
                raw = make_sample("factory-" + name, width, height, across, down)
                uri = self.Gio.File.new_for_path(raw).get_uri()
                info = self.Gio.File.new_for_path(raw).query_info(
                    "standard::content-type,time::modified", 0, None)
                self.assertEqual(info.get_content_type(), MIME)
                self.assertTrue(factory.can_thumbnail(uri, MIME,
                                                      info.get_attribute_uint64("time::modified")))
                pixbuf = factory.generate_thumbnail(uri, MIME)
                factory.save_thumbnail(pixbuf, uri, info.get_attribute_uint64("time::modified"))

                saved = self.GnomeDesktop.desktop_thumbnail_path_for_uri(uri, size)
                self.assertTrue(saved.startswith(os.environ["XDG_CACHE_HOME"] + "/thumbnails/"))
                thumbnail = pixbuf_of(saved)
                tw, th = thumbnail_size(width * across, height * down, 128)
                self.assertEqual((thumbnail.get_width(), thumbnail.get_height()), (tw, th))
                self.assertEqual(thumbnail.get_option("tEXt::Thumb::URI"), uri)
                self.assertLess(mean_difference(rgb_of(thumbnail), expected_pixels(raw, tw, th)),
                                1.5)

    def test_factory_gets_no_thumbnail_where_the_size_fits_no_geometry(self):
        raw = path("factory-no-geometry.422")
        with open(raw, "wb") as f:
            f.write(bytes(4802))
        uri = self.Gio.File.new_for_path(raw).get_uri()
        factory = self.GnomeDesktop.DesktopThumbnailFactory.new(
            self.GnomeDesktop.DesktopThumbnailSize.NORMAL)
        with self.assertRaises(self.GLib.Error):
            factory.generate_thumbnail(uri, MIME)


class Install(unittest.TestCase):
    def test_the_desktop_component_installs_every_file_where_the_desktop_looks(self):
        dest = path("dest")
        subprocess.run(["cmake", "--install", ARGS.build_dir, "--component", "desktop"],
                       env=dict(os.environ, DESTDIR=dest), check=True, capture_output=True)
        root = dest + ARGS.prefix
        program = ARGS.prefix + "/bin/yuv422-thumbnailer"
        self.assertTrue(os.access(dest + program, os.X_OK))
        with open(root + "/share/thumbnailers/yuv422.thumbnailer") as f:
            entry = f.read().splitlines()
        self.assertIn("TryExec=" + program, entry)
        self.assertIn(f"Exec={program} -s %s %i %o", entry)
        self.assertIn("MimeType=" + MIME + ";", entry)
        desktop = root + "/share/applications/" + DESKTOP_ID
        result = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        subprocess.run(["update-mime-database", root + "/share/mime"], check=True)
        with open(root + "/share/mime/image/x-yuv422.xml") as f:
            self.assertIn(COMMENT, f.read())
        with open(root + "/share/mime/globs2") as f:
            globs = {line.strip().split(":")[2] for line in f if ":" + MIME + ":" in line}
        self.assertEqual(globs, {"*.422", "*.uyvy", "*.yuyv", "*.yuv-422"})

    def test_the_glycin_component_installs_the_loader_its_keyfile_names(self):
        if not os.path.exists(os.path.join(ARGS.build_dir, "src/viewers/glycin/glycin-raw-yuv-422")):
            self.skipTest("this build has no glycin loader")
        dest = path("dest-glycin")
        subprocess.run(["cmake", "--install", ARGS.build_dir, "--component", "glycin"],
                       env=dict(os.environ, DESTDIR=dest), check=True, capture_output=True)
        loader = ARGS.prefix + "/libexec/glycin-loaders/1+/glycin-raw-yuv-422"
        self.assertTrue(os.access(dest + loader, os.X_OK))
        keyfile = configparser.ConfigParser(interpolation=None)
        keyfile.optionxform = str
        keyfile.read(dest + ARGS.prefix + "/share/glycin-loaders/1+/conf.d/raw-yuv-422.conf")
        self.assertEqual(keyfile.sections(), ["loader:" + MIME, "loader:text/plain"])
        for section in keyfile.sections():
            self.assertEqual(dict(keyfile[section]), {"Exec": loader})


def install_private_desktop(data_home):
    """The MIME package, the .thumbnailer entry (naming the private copy of the
    thumbnailer) and the desktop entry, with the databases updated."""
    bin_dir = tempfile.mkdtemp(prefix="rawyuv-test.", dir="/usr/local/lib")
    os.chmod(bin_dir, 0o755)
    thumbnailer = os.path.join(bin_dir, "yuv422-thumbnailer")
    shutil.copy2(ARGS.thumbnailer, thumbnailer)
    with open(ARGS.entry) as f:
        entry = f.read()
    installed = next(line.split("=", 1)[1] for line in entry.splitlines()
                     if line.startswith("TryExec="))
    for folder in ("thumbnailers", "mime/packages", "applications"):
        os.makedirs(os.path.join(data_home, folder))
    with open(os.path.join(data_home, "thumbnailers", "yuv422.thumbnailer"), "w") as f:
        f.write(entry.replace(installed, thumbnailer))
    shutil.copy(os.path.join(ARGS.desktop_dir, "file-raw-yuv-422.xml"),
                os.path.join(data_home, "mime/packages"))
    shutil.copy(os.path.join(ARGS.desktop_dir, DESKTOP_ID), os.path.join(data_home, "applications"))
    subprocess.run(["update-mime-database", os.path.join(data_home, "mime")], check=True)
    subprocess.run(["update-desktop-database", os.path.join(data_home, "applications")],
                   check=True)
    return bin_dir


def main():
    global ARGS, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["thumbnailer", "install", "factory"])
    parser.add_argument("--thumbnailer", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--entry", required=True)
    parser.add_argument("--desktop-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--prefix", required=True)
    ARGS = parser.parse_args()

    WORK = tempfile.mkdtemp(prefix="rawyuv-desktop-")
    bin_dir = None
    try:
        # A private home and XDG folders, before GLib first reads them.
        for name in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                     "XDG_RUNTIME_DIR"):
            os.environ[name] = tempfile.mkdtemp(prefix=name.lower() + "-", dir=WORK)
        os.environ.pop("XDG_CURRENT_DESKTOP", None)
        if ARGS.group == "factory":
            if os.geteuid() != 0:
                print("desktop.factory needs root: it puts the thumbnailer into a folder of its "
                      "own under /usr/local/lib, where the factory's sandbox sees it",
                      file=sys.stderr)
                return 1
            bin_dir = install_private_desktop(os.environ["XDG_DATA_HOME"])
        group = {"thumbnailer": Thumbnailer, "install": Install, "factory": Factory}[ARGS.group]
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(group)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    finally:
        if bin_dir:
            shutil.rmtree(bin_dir)
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
