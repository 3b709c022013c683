#!/usr/bin/python3
"""What the user sees, read off the X screen that the installer runs on (DISPLAY).

  screen.py grab OUT X,Y,W,H
      Saves that part of the screen.
  screen.py reference OUT X,Y,W,H SHOTS INTERVAL_S [X,Y,W,H...]
      Photographs a window SHOTS times and saves OUT (the first picture) and OUT's
      ".mask.png": white where every picture agrees. Animations and a blinking caret
      change between pictures, so the mask keeps only what a window always shows; the
      rectangles given after the interval (relative to the window) are left out too.
  screen.py wait X,Y,W,H TIMEOUT_S OUT WANT REF...
      Photographs the rectangle until it shows the reference named WANT (twice in a
      row), then saves it as OUT. REF is NAME=PNG[@X,Y,W,H]: the region, relative to the
      window, that is compared (the whole picture without it). The other references are
      what the screen may show instead; on timeout the last picture is saved and the
      best-matching reference is named. Exit 0 when WANT was seen.
  screen.py score IMAGE REF_PNG [X,Y,W,H]
      Prints the share of the reference's (masked) pixels that the image shows.

A pixel matches when no colour channel differs by more than TOLERANCE; a picture shows a
reference when at least MATCH of the compared pixels match. Both programs paint with the
same toolkit, fonts and images, so a real match is exact; a text that differs in one
digit still leaves about 0.995 of a progress text's region matching, so texts are
compared in regions not much larger than they are.
"""
import os
import sys
import time

from PIL import Image, ImageChops, ImageGrab

TOLERANCE = 24
MATCH = 0.999


def rect(text):
    x, y, w, h = (int(v) for v in text.split(","))
    return x, y, w, h


def grab(r):
    x, y, w, h = r
    return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ["DISPLAY"]).convert("RGB")


def differing(a, b):
    """Mode "1" picture: set where a and b differ by more than the tolerance."""
    d = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
    r, g, bl = d.split()
    return ImageChops.lighter(ImageChops.lighter(r, g), bl).point(lambda v: 255 if v > TOLERANCE else 0).convert("1")


class Reference:
    def __init__(self, named_picture):
        name, _, rest = named_picture.partition("=")
        path, _, region = rest.partition("@")
        self.name = name
        self.image = Image.open(path).convert("RGB")
        mask_path = path[:-4] + ".mask.png" if path.endswith(".png") else path + ".mask.png"
        self.mask = Image.open(mask_path).convert("1") if os.path.exists(mask_path) else None
        self.region = rect(region) if region else None

    def score(self, shot):
        if shot.size != self.image.size:
            return 0.0
        image, mask = self.image, self.mask
        if self.region:
            x, y, w, h = self.region
            box = (x, y, x + w, y + h)
            shot, image = shot.crop(box), image.crop(box)
            mask = mask.crop(box) if mask else None
        bad = differing(shot, image)
        if mask is not None:
            bad = ImageChops.logical_and(bad, mask)
            compared = mask.histogram()[255]
        else:
            compared = shot.size[0] * shot.size[1]
        if compared == 0:
            return 0.0
        return 1.0 - bad.histogram()[255] / compared


def cmd_grab(out, r):
    grab(rect(r)).save(out)


def cmd_reference(out, r, shots, interval, *excluded):
    r = rect(r)
    pictures = []
    for i in range(int(shots)):
        if i:
            time.sleep(float(interval))
        pictures.append(grab(r))
    static = Image.new("1", pictures[0].size, 1)
    for p in pictures[1:]:
        static = ImageChops.logical_and(static, ImageChops.invert(differing(pictures[0], p).convert("L")).convert("1"))
    for e in excluded:
        x, y, w, h = rect(e)
        static.paste(0, (x, y, x + w, y + h))
    pictures[0].save(out)
    static.save(out[:-4] + ".mask.png")


def cmd_wait(r, timeout, out, want, *specs):
    r = rect(r)
    refs = [Reference(s) for s in specs]
    wanted = [ref for ref in refs if ref.name == want]
    if not wanted:
        sys.exit("screen.py: no reference named " + want)
    deadline = time.monotonic() + float(timeout)
    seen = 0
    shot = None
    while True:
        shot = grab(r)
        if wanted[0].score(shot) >= MATCH:
            seen += 1
            if seen == 2:
                shot.save(out)
                return 0
        else:
            seen = 0
        if time.monotonic() > deadline:
            break
        time.sleep(0.1)
    shot.save(out)
    scores = sorted(((ref.score(shot), ref.name) for ref in refs), reverse=True)
    print("screen shows " + ", ".join("%s %.3f" % (name, s) for s, name in scores))
    return 1


def cmd_score(image, ref, region=None):
    named_picture = "it=" + ref + ("@" + region if region else "")
    print("%.4f" % Reference(named_picture).score(Image.open(image).convert("RGB")))


def main(argv):
    commands = {"grab": cmd_grab, "reference": cmd_reference, "wait": cmd_wait, "score": cmd_score}
    if len(argv) < 2 or argv[1] not in commands:
        sys.exit(__doc__)
    sys.exit(commands[argv[1]](*argv[2:]) or 0)


if __name__ == "__main__":
    main(sys.argv)
