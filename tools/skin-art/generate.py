#!/usr/bin/env python3
"""Draws every image of the installer's skin into installer/skin/res, at 1x and at 2x.

    python3 tools/skin-art/generate.py            write all images and the program's
                                                  icon (installer/res/installer.ico)
    python3 tools/skin-art/generate.py --verify   redraw in memory and compare the pixels
                                                  with res/ (both sets) and the icon byte
                                                  for byte; check that the label-free
                                                  buttons are plain between their corners
    python3 tools/skin-art/generate.py --check    check that every image the layouts
                                                  name exists with its documented size,
                                                  and its @2x twin at twice that size
                                                  (needs no imaging library)
    python3 tools/skin-art/generate.py --preview  compose pictures of the windows into
                                                  tools/skin-art/preview/

Every image res/<folder>/<name>.png has a twin res/<folder>/<name>@2x.png drawn by the
same code at twice the resolution. The output is deterministic: shapes are drawn at four
times their size and reduced, random placement uses fixed seeds, and the files are then
squeezed losslessly by zopflipng (Debian package zopfli), which gives the same bytes for
the same pixels. --verify compares decoded pixels, so it needs no zopflipng.
"""
import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SKIN = os.path.join(ROOT, "installer", "skin")
RES = os.path.join(SKIN, "res")
ICON = os.path.join(ROOT, "installer", "res", "installer.ico")

# ---------------------------------------------------------------------------
# The image table: every file of the skin with its size in pixels.
# ---------------------------------------------------------------------------


def _family(folder, stem, first, last, size):
    return [("%s/%s%d.png" % (folder, stem, i), size) for i in range(first, last + 1)]


def _frames(folder, first, last, size):
    return [("%s/%03d.png" % (folder, i), size) for i in range(first, last + 1)]


IMAGES = dict(
    _family("common", "minbtn", 1, 4, (15, 15))
    + _family("common", "closebtn", 1, 4, (15, 15))
    + _family("mainWnd", "bg", 1, 4, (600, 400))
    + [("mainWnd/logo1.png", (370, 58))]
    + _family("mainWnd", "backBtn", 1, 4, (50, 15))
    + _family("mainWnd", "customeBtn", 1, 4, (87, 16))
    + [("mainWnd/tipLbl.png", (124, 40))]
    + _family("mainWnd", "treatyCb", 1, 4, (18, 18))
    + _family("mainWnd", "cb", 1, 4, (18, 18))
    + [("mainWnd/installDirEdit.png", (344, 40))]
    + _family("mainWnd", "installDirEdit", 1, 4, (84, 40))
    + _family("mainWnd", "installBtn", 1, 4, (219, 65))
    + _family("mainWnd", "openProduceBtn", 1, 4, (219, 65))
    + _family("mainWnd", "installPrg", 1, 3, (400, 10))
    + _frames("mainWnd/installBtnAnimate", 0, 49, (230, 75))
    + _frames("mainWnd/progressAnimate", 1, 91, (200, 200))
    + _frames("mainWnd/finishedAnimate", 0, 33, (70, 70))
    + _family("MessageBoxWnd", "closeBtn", 1, 3, (15, 15))
    + _family("MessageBoxWnd", "okBtn", 1, 3, (104, 34))
    + [("MessageBoxWnd/okBtn4.png", (120, 34))]
    + _family("MessageBoxWnd", "againBtn", 1, 3, (132, 34))
    + _family("MessageBoxWnd", "coverBtn", 1, 3, (132, 34))
    + _family("MessageBoxWnd", "cancelBtn", 1, 3, (104, 34))
    + _family("MessageBoxWnd", "submitBtn", 1, 3, (104, 34))
    + _family("TipWnd", "okBtn", 1, 4, (100, 30))
    + _family("TipWnd", "cancelBtn", 1, 4, (100, 30))
    + _family("TipWnd", "closebtn", 1, 4, (15, 15))
    + _family("TipWnd", "minbtn", 1, 4, (15, 15))
    + [("TipWnd/logo1.png", (40, 40))]
)

# The buttons whose labels the window draws at run time: nothing is drawn on them
# between their left and right corners (in 1x pixels), so that they stretch cleanly as
# 9-slice images for a longer label. The layouts' corner= values are at least these.
def _plain(names, left, right):
    return [(n, (left, right)) for n in names]


PLAIN = dict(
    _plain([r for r in IMAGES if r.startswith(("mainWnd/installBtn", "mainWnd/openProduceBtn"))
            and "Animate" not in r], 40, 40)
    + _plain([r for r in IMAGES if r.startswith("mainWnd/installBtnAnimate/")], 60, 60)
    + _plain([r for r in IMAGES if r.startswith("MessageBoxWnd/") and "closeBtn" not in r], 4, 4)
    + _plain([r for r in IMAGES if r.startswith(("TipWnd/okBtn", "TipWnd/cancelBtn"))], 4, 4)
    + _plain(["mainWnd/installDirEdit%d.png" % i for i in range(1, 5)], 5, 5)
    + _plain(["mainWnd/backBtn%d.png" % i for i in range(1, 5)], 16, 0)
    + _plain(["mainWnd/customeBtn%d.png" % i for i in range(1, 5)], 0, 16)
    + [("mainWnd/tipLbl.png", (27, 7))]
)

LAYOUTS = ["mainWnd.xml", "exitTipWnd.xml", "InstalledPathTipWnd.xml",
           "MessageBox1Wnd.xml", "MessageBox2Wnd.xml", "NetworkTipWnd.xml"]

# The running animation is asked for frames 000 to 091; the skin has no 000.
KNOWN_MISSING = {"res/mainwnd/progressanimate/000.png"}


# ---------------------------------------------------------------------------
# Checking the layouts against the files (standard library only).
# ---------------------------------------------------------------------------

def png_size(path):
    import struct
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def image_files(value):
    """The archive paths named by an image attribute (a path or key='value' pairs)."""
    import re
    value = value.strip()
    if "=" not in value:
        return [value] if value else []
    return re.findall(r"file='([^']*)'", value)


def layout_references():
    """(layout, attribute, archive path) for every image the layouts name."""
    import xml.etree.ElementTree as ET
    refs = []
    for name in LAYOUTS:
        tree = ET.parse(os.path.join(SKIN, name))
        for el in tree.iter():
            attrs = {k.lower(): v for k, v in el.attrib.items()}
            for key, value in attrs.items():
                if key.endswith("image") and key != "sequencebkimage":
                    for path in image_files(value):
                        refs.append((name, key, path))
            pattern = el.attrib.get("sequencebkimage")
            if pattern:
                for i in range(int(attrs.get("sequencecount", "0"))):
                    refs.append((name, "sequencebkimage", pattern % i))
    return refs


def corner_problems():
    """A layout that slices one of the label-free images must keep its shaped ends
    whole: its corner= widths are at least the image's PLAIN widths, so only the plain
    middle stretches."""
    import re
    import xml.etree.ElementTree as ET
    problems = []
    for name in LAYOUTS:
        for el in ET.parse(os.path.join(SKIN, name)).iter():
            for key, value in el.attrib.items():
                if not key.lower().endswith("image") or "corner=" not in value:
                    continue
                path = image_files(value)[0].replace("\\", "/")
                rel = path[len("res/"):] if path.lower().startswith("res/") else path
                plain = {k.lower(): v for k, v in PLAIN.items()}.get(rel.lower())
                corner = [int(v) for v in re.search(r"corner='([^']*)'", value).group(1).split(",")]
                if plain and (corner[0] < plain[0] or corner[2] < plain[1]):
                    problems.append("%s: %s of %s has corner='%s', which cuts into the ends of %s (%d, %d)"
                                    % ((name, key, el.get("name"), ",".join(map(str, corner)), path) + plain))
    return problems


def check():
    on_disk = {}
    for dirpath, _, files in os.walk(RES):
        for f in files:
            full = os.path.join(dirpath, f)
            rel = os.path.relpath(full, SKIN).replace(os.sep, "/")
            on_disk[rel.lower()] = full
    problems = []
    expected = set()
    for rel, (w, h) in sorted(IMAGES.items()):
        # The 2x twin of every image, exactly twice its width and height.
        for name, size in ((rel, (w, h)), (rel[:-4] + "@2x.png", (2 * w, 2 * h))):
            expected.add(("res/" + name).lower())
            full = on_disk.get(("res/" + name).lower())
            if not full:
                problems.append("missing res/%s" % name)
            elif png_size(full) != size:
                problems.append("res/%s is %dx%d, expected %dx%d" % ((name,) + png_size(full) + size))
    for key in sorted(set(on_disk) - expected):
        problems.append("unexpected file %s" % key)
    for layout, attr, path in layout_references():
        key = path.replace("\\", "/").lower()
        if "@2x." in key:
            problems.append("%s: %s names the 2x file %s; layouts name the 1x file" % (layout, attr, path))
        if key in KNOWN_MISSING:
            continue
        if key not in on_disk:
            problems.append("%s: %s names %s, which does not exist" % (layout, attr, path))
    problems += corner_problems()
    if len(IMAGES) != 257:
        problems.append("the image table has %d entries, expected 257" % len(IMAGES))
    for p in problems:
        print("skin check: " + p, file=sys.stderr)
    if not problems:
        print("skin check: %d images, their %d 2x twins and %d layout references are in order"
              % (len(IMAGES), len(IMAGES), len(layout_references())))
    return 1 if problems else 0


def main(argv):
    if "--check" in argv:
        return check()
    try:
        import art  # noqa: F401
    except ImportError as e:
        # A Python of its own on PATH may lack the system's imaging library.
        if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") \
                and not os.environ.get("ZV_SKIN_ART_REEXEC"):
            os.environ["ZV_SKIN_ART_REEXEC"] = "1"
            os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)] + argv)
        raise SystemExit("the skin generator needs Pillow (Debian: python3-pil): %s" % e)
    import art
    if "--verify" in argv:
        bad = art.verify(IMAGES, RES, PLAIN)
        with open(ICON, "rb") if os.path.exists(ICON) else open(os.devnull, "rb") as f:
            icon_same = f.read() == art.icon_file()
        print("skin art: the program icon %s" % ("matches the generator" if icon_same
                                                 else "differs from what the generator draws"))
        return 1 if bad or not icon_same else 0
    if "--preview" in argv:
        import preview
        return preview.main(SKIN, os.path.join(HERE, "preview"))
    art.write_all(IMAGES, RES)
    os.makedirs(os.path.dirname(ICON), exist_ok=True)
    with open(ICON, "wb") as f:
        f.write(art.icon_file())
    print("skin art: wrote %s" % os.path.relpath(ICON, ROOT))
    return check()


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.exit(main(sys.argv[1:]))
