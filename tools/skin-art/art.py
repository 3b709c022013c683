"""The skin's artwork. Every image is a function of its name and its scale (1 or 2).

Shapes are drawn on a canvas four times the image's size and reduced by area
averaging in premultiplied alpha, which gives clean anti-aliased edges without
halos. Coordinates are in 1x pixels; the canvas multiplies them, so the 2x twin is
drawn at twice the resolution, not enlarged. Button labels are not drawn: the window
draws them in the language it shows.
"""
import io
import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SS = 4
FONT_FILE = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

# One palette for the whole skin.
BLUE = (27, 143, 240)
BLUE_HOT = (66, 170, 250)
BLUE_DOWN = (18, 116, 214)
BLUE_TOP = (67, 172, 249)
BLUE_BOTTOM = (26, 138, 238)
SKY = (232, 243, 255)
INK = (26, 36, 51)
INK_SOFT = (102, 102, 102)
GREY = (136, 144, 156)
LINE = (211, 219, 229)
DISABLED = (201, 209, 219)
DISABLED_TEXT = (187, 192, 199)
WHITE = (255, 255, 255)
RED = (236, 86, 70)
RED_DOWN = (204, 62, 48)
ORANGE = (255, 146, 64)
GREEN_TOP = (70, 206, 138)
GREEN_BOTTOM = (30, 170, 102)

_fonts = {}


def font(px):
    if px not in _fonts:
        _fonts[px] = ImageFont.truetype(FONT_FILE, px)
    return _fonts[px]


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def ease(t):
    """Smooth in and out: zero slope at both ends."""
    t = min(1.0, max(0.0, t))
    return (1 - math.cos(math.pi * t)) / 2


def ease_out_back(t, k=1.6):
    t = min(1.0, max(0.0, t)) - 1
    return 1 + t * t * ((k + 1) * t + k)


# ---------------------------------------------------------------------------
# Canvas helpers. Coordinates passed in are in final pixels (floats allowed).
# ---------------------------------------------------------------------------

class Canvas:
    """A drawing surface for an image of w x h 1x pixels drawn at the given scale:
    every coordinate, width and blur is in 1x pixels and is multiplied here."""

    def __init__(self, w, h, scale=1):
        self.w, self.h, self.scale = w, h, scale
        self.k = SS * scale
        self.img = Image.new("RGBA", (w * self.k, h * self.k), (0, 0, 0, 0))

    @property
    def size4(self):
        return self.img.size

    def mask(self):
        return Image.new("L", self.size4, 0)

    def paint(self, mask, colour, alpha=255):
        """Composite a solid colour (or an RGBA image of the canvas size) through mask."""
        if isinstance(colour, Image.Image):
            layer = colour.copy()
            a = ImageChops.multiply(layer.getchannel("A"), mask)
        else:
            layer = Image.new("RGBA", self.size4, tuple(colour[:3]) + (255,))
            a = mask
        if alpha != 255:
            a = a.point(lambda v: v * alpha // 255)
        layer.putalpha(a)
        self.img.alpha_composite(layer)

    def vgradient(self, top, bottom, y0=0, y1=None):
        """An RGBA image of the canvas size, top colour at y0, bottom colour at y1."""
        y1 = self.h if y1 is None else y1
        w4, h4 = self.size4
        ramp = Image.new("L", (1, h4))
        for y in range(h4):
            t = (y / self.k - y0) / max(1e-6, (y1 - y0))
            ramp.putpixel((0, y), int(round(255 * min(1, max(0, t)))))
        ramp = ramp.resize((w4, h4))
        a = Image.new("RGBA", (w4, h4), tuple(top[:3]) + (255,))
        b = Image.new("RGBA", (w4, h4), tuple(bottom[:3]) + (255,))
        return Image.composite(b, a, ramp)

    def hgradient(self, left, right, x0=0, x1=None):
        x1 = self.w if x1 is None else x1
        w4, h4 = self.size4
        ramp = Image.new("L", (w4, 1))
        for x in range(w4):
            t = (x / self.k - x0) / max(1e-6, (x1 - x0))
            ramp.putpixel((x, 0), int(round(255 * min(1, max(0, t)))))
        ramp = ramp.resize((w4, h4))
        a = Image.new("RGBA", (w4, h4), tuple(left[:3]) + (255,))
        b = Image.new("RGBA", (w4, h4), tuple(right[:3]) + (255,))
        return Image.composite(b, a, ramp)

    def white_ramp(self, y0, y1, a0, a1):
        """White whose opacity runs from a0 at y0 to a1 at y1."""
        w4, h4 = self.size4
        ramp = Image.new("L", (1, h4))
        for y in range(h4):
            t = min(1, max(0, (y / self.k - y0) / max(1e-6, (y1 - y0))))
            ramp.putpixel((0, y), int(round(a0 + (a1 - a0) * t)))
        layer = Image.new("RGBA", (w4, h4), (255, 255, 255, 255))
        layer.putalpha(ramp.resize((w4, h4)))
        return layer

    def rrect_mask(self, x0, y0, x1, y1, r):
        m = self.mask()
        ImageDraw.Draw(m).rounded_rectangle(
            [x0 * self.k, y0 * self.k, x1 * self.k - 1, y1 * self.k - 1], radius=r * self.k, fill=255)
        return m

    def ring_mask(self, x0, y0, x1, y1, r, width):
        outer = self.rrect_mask(x0, y0, x1, y1, r)
        inner = self.rrect_mask(x0 + width, y0 + width, x1 - width, y1 - width, max(0, r - width))
        return ImageChops.subtract(outer, inner)

    def circle_mask(self, cx, cy, r):
        m = self.mask()
        ImageDraw.Draw(m).ellipse([(cx - r) * self.k, (cy - r) * self.k, (cx + r) * self.k - 1, (cy + r) * self.k - 1], fill=255)
        return m

    def stroke_mask(self, points, width, closed=False):
        """A polyline with round joins and caps."""
        m = self.mask()
        d = ImageDraw.Draw(m)
        pts = [(x * self.k, y * self.k) for x, y in points]
        if closed:
            pts = pts + [pts[0]]
        w = width * self.k
        d.line(pts, fill=255, width=int(round(w)))
        for x, y in pts:
            d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=255)
        return m

    def text_mask(self, cx, cy, text, px, bold=0.0, anchor="mm"):
        """Text drawn at four times its size (for large captions); bold in final pixels."""
        m = self.mask()
        ImageDraw.Draw(m).text((cx * self.k, cy * self.k), text, font=font(px * self.k), fill=255,
                               anchor=anchor, stroke_width=int(round(bold * self.k)), stroke_fill=255)
        return m

    def shadow(self, mask, dx, dy, blur, colour, alpha):
        m = ImageChops.offset(mask, int(dx * self.k), int(dy * self.k))
        if blur:
            m = m.filter(ImageFilter.GaussianBlur(blur * self.k))
        self.paint(m, colour, alpha)

    def final(self):
        return self.img.convert("RGBa").reduce(SS).convert("RGBA")


def draw_text(img, xy, text, px, colour, anchor="mm", bold=False):
    """The preview's stand-in for the window's text: at the final size, hinted and crisp;
    bold text drawn at four times its size, slightly emboldened."""
    fill = tuple(colour[:3]) + (colour[3] if len(colour) > 3 else 255,)
    if bold:
        c = Canvas(*img.size)
        c.paint(c.text_mask(xy[0], xy[1], text, px, bold=0.45, anchor=anchor), fill[:3], fill[3])
        img.alpha_composite(c.final())
        return img
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).text(xy, text, font=font(px), fill=fill, anchor=anchor)
    img.alpha_composite(layer)
    return img


def text_width(text, px):
    return font(px).getlength(text)


# ---------------------------------------------------------------------------
# Buttons. Their labels are drawn by the window at run time in the language shown,
# so the images carry none; each is plain between its corners (NINE_SLICE) and can
# be stretched for a longer label.
# ---------------------------------------------------------------------------

PRIMARY = {
    1: (BLUE_TOP, BLUE_BOTTOM),
    2: ((92, 187, 252), (52, 160, 246)),
    3: ((30, 130, 228), (20, 112, 208)),
    4: ((208, 215, 224), (194, 202, 212)),
}


def primary_body(c, x0, y0, x1, y1, r, state, glow=0.0):
    m = c.rrect_mask(x0, y0, x1, y1, r)
    top, bottom = PRIMARY[state]
    if glow:
        top = mix(top, PRIMARY[2][0], glow * 0.6)
        bottom = mix(bottom, PRIMARY[2][1], glow * 0.6)
    c.paint(m, c.vgradient(top, bottom, y0, y1))
    # A soft highlight along the top edge gives the surface some depth.
    if state != 4:
        c.paint(m, c.white_ramp(y0, y0 + (y1 - y0) * 0.6, 46, 0))
    return m


def big_button(w, h, state, scale):
    """The large pill buttons of the install and finish pages."""
    c = Canvas(w, h, scale)
    bx0, by0, bx1, by1 = 7, 5, w - 7, h - 10
    r = (by1 - by0) / 2
    body = c.rrect_mask(bx0, by0, bx1, by1, r)
    if state in (1, 2):
        c.shadow(body, 0, 4, 4, BLUE, 70 if state == 1 else 95)
    elif state == 3:
        c.shadow(body, 0, 2, 2, BLUE, 60)
    primary_body(c, bx0, by0 + (1 if state == 3 else 0), bx1, by1 + (1 if state == 3 else 0), r, state)
    return c.final()


def breathing_frame(i, n, scale):
    """One frame of the install button; frame 0 rests, the last frame glows most."""
    w, h = 230, 75
    e = ease(i / (n - 1))
    c = Canvas(w, h, scale)
    bx0, by0, bx1, by1 = 14, 11, w - 14, h - 14
    r = (by1 - by0) / 2
    # The glow: a blurred copy of the body that swells and brightens.
    grow = 1.0 + 3.0 * e
    halo = c.rrect_mask(bx0 - grow, by0 - grow + 1.5, bx1 + grow, by1 + grow + 1.5, r + grow)
    halo = halo.filter(ImageFilter.GaussianBlur((3.0 + 2.5 * e) * c.k))
    c.paint(halo, (54, 160, 250), int(round(70 + 120 * e)))
    primary_body(c, bx0, by0, bx1, by1, r, 1, glow=e)
    return c.final()


def flat_button(w, h, state, kind, scale, r=3):
    """Dialog buttons: 'primary' (filled) or 'secondary' (outlined)."""
    c = Canvas(w, h, scale)
    if kind == "primary":
        primary_body(c, 0, 0, w, h, r, state)
    else:
        fill = {1: WHITE, 2: (240, 247, 255), 3: (222, 238, 255), 4: (246, 247, 249)}[state]
        border = {1: (196, 205, 217), 2: BLUE, 3: BLUE_DOWN, 4: (221, 226, 232)}[state]
        c.paint(c.rrect_mask(0, 0, w, h, r), fill)
        c.paint(c.ring_mask(0, 0, w, h, r, 1), border)
    return c.final()


def outline_button(w, h, state, scale, r=4):
    """The change-folder button beside the folder field."""
    c = Canvas(w, h, scale)
    fill = {1: WHITE, 2: (238, 246, 255), 3: (221, 237, 255), 4: (247, 248, 250)}[state]
    border = {1: (160, 204, 247), 2: BLUE, 3: BLUE_DOWN, 4: (221, 226, 232)}[state]
    c.paint(c.rrect_mask(0.5, 0.5, w - 0.5, h - 0.5, r), fill)
    c.paint(c.ring_mask(0.5, 0.5, w - 0.5, h - 0.5, r, 1), border)
    return c.final()


LINK_COLOURS = {1: (120, 128, 140), 2: BLUE, 3: BLUE_DOWN, 4: (200, 205, 212)}


def link_geometry(w, label, arrow, px=12):
    """Where a link's chevron sits: beside its Simplified Chinese label, centred together
    with it in the image. Returns (chevron's left edge, label's left edge)."""
    tw = text_width(label, px)
    gap, aw = 4, 4.5
    x = (w - (tw + gap + aw)) / 2
    if arrow == "left":
        return x + 0.8, x + aw + gap
    return x + tw + gap, x


def link(w, h, label, state, arrow, scale):
    """A text link's chevron, 'left' before its label or 'right' after it."""
    colour = LINK_COLOURS[state]
    aw = 4.5
    ax, _ = link_geometry(w, label, arrow)
    c = Canvas(w, h, scale)
    cy = h / 2
    if arrow == "left":
        m = c.stroke_mask([(ax + aw, cy - 4), (ax, cy), (ax + aw, cy + 4)], 1.3)
    else:
        m = c.stroke_mask([(ax, cy - 4), (ax + aw, cy), (ax, cy + 4)], 1.3)
    c.paint(m, colour)
    return c.final()


def glyph(kind, state, theme, scale):
    """15x15 title-bar glyphs: 'min' or 'close' on a light or a blue title bar."""
    c = Canvas(15, 15, scale)
    if theme == "light":
        colour = {1: (125, 135, 148), 2: BLUE if kind == "min" else RED,
                  3: BLUE_DOWN if kind == "min" else RED_DOWN, 4: (200, 205, 212)}[state]
        if state in (2, 3):
            c.paint(c.circle_mask(7.5, 7.5, 7.5), BLUE if kind == "min" else RED, 28 if state == 2 else 44)
        alpha = 255
    elif theme == "grey":
        colour = {1: (153, 153, 153), 2: RED, 3: RED_DOWN, 4: (204, 204, 204)}[state]
        alpha = 255
    else:
        colour = WHITE
        if state in (2, 3):
            c.paint(c.circle_mask(7.5, 7.5, 7.5), WHITE, 56 if state == 2 else 90)
        alpha = {1: 225, 2: 255, 3: 255, 4: 110}[state]
    if kind == "min":
        m = c.stroke_mask([(4, 7.5), (11, 7.5)], 1.4)
    else:
        a = c.stroke_mask([(4.2, 4.2), (10.8, 10.8)], 1.4)
        b = c.stroke_mask([(10.8, 4.2), (4.2, 10.8)], 1.4)
        m = ImageChops.lighter(a, b)
    c.paint(m, colour, alpha)
    return c.final()


def checkbox(state, scale):
    """1 clear, 2 ticked, 3 clear under the mouse, 4 ticked and disabled."""
    c = Canvas(18, 18, scale)
    x0, y0, x1, y1, r = 1, 1, 17, 17, 3
    if state in (1, 3):
        c.paint(c.rrect_mask(x0, y0, x1, y1, r), WHITE)
        c.paint(c.ring_mask(x0, y0, x1, y1, r, 1), (185, 196, 209) if state == 1 else BLUE)
    else:
        if state == 2:
            c.paint(c.rrect_mask(x0, y0, x1, y1, r), c.vgradient(BLUE_TOP, BLUE_BOTTOM, y0, y1))
        else:
            c.paint(c.rrect_mask(x0, y0, x1, y1, r), DISABLED)
        c.paint(c.stroke_mask([(5, 9.2), (7.9, 12), (13, 6.4)], 1.7), WHITE)
    return c.final()


# ---------------------------------------------------------------------------
# The product's icon and logo.
# ---------------------------------------------------------------------------

def icon_layer(c, x, y, s, alpha=255):
    """The product's icon in a square of side s at (x, y): a blue tile holding a
    page with a folded corner and a pen."""
    def P(u, v):
        return (x + u * s, y + v * s)
    tile = c.rrect_mask(x, y, x + s, y + s, s * 0.24)
    c.shadow(tile, 0, s * 0.05, s * 0.06, BLUE_DOWN, int(60 * alpha / 255))
    c.paint(tile, c.vgradient((74, 178, 252), (20, 120, 226), y, y + s), alpha)
    hi = ImageChops.multiply(tile, c.circle_mask(x + s * 0.2, y - s * 0.35, s * 0.95))
    c.paint(hi, WHITE, int(30 * alpha / 255))
    # The page.
    m = c.mask()
    d = ImageDraw.Draw(m)
    fold = 0.16
    page = [P(0.27, 0.20), P(0.73 - fold, 0.20), P(0.73, 0.20 + fold), P(0.73, 0.80), P(0.27, 0.80)]
    d.polygon([(px * c.k, py * c.k) for px, py in page], fill=255)
    m = m.filter(ImageFilter.GaussianBlur(0.5 * c.scale))
    c.paint(m, WHITE, alpha)
    m = c.mask()
    ImageDraw.Draw(m).polygon([(px * c.k, py * c.k) for px, py in
                               [P(0.73 - fold, 0.20), P(0.73, 0.20 + fold), P(0.73 - fold, 0.20 + fold)]], fill=255)
    c.paint(m, (190, 222, 252), alpha)
    # Lines of text on the page.
    for i, (u0, u1) in enumerate([(0.34, 0.56), (0.34, 0.66), (0.34, 0.62), (0.34, 0.50)]):
        v = 0.42 + i * 0.085
        c.paint(c.stroke_mask([P(u0, v), P(u1, v)], s * 0.035), (150, 200, 248), alpha)
    # The pen, across the lower right corner of the page.
    m = c.mask()
    d = ImageDraw.Draw(m)
    ang = math.radians(-45)
    ux, uy = math.cos(ang), math.sin(ang)
    nx, ny = -uy, ux
    cx, cy = x + s * 0.66, y + s * 0.64
    L, W = s * 0.36, s * 0.075

    def Q(a, b):
        return ((cx + ux * a + nx * b) * c.k, (cy + uy * a + ny * b) * c.k)
    d.polygon([Q(-L / 2, -W), Q(L / 2, -W), Q(L / 2, W), Q(-L / 2, W)], fill=255)
    c.paint(m, ORANGE, alpha)
    m = c.mask()
    ImageDraw.Draw(m).polygon([Q(-L / 2, -W), Q(-L / 2 - W * 2.2, 0), Q(-L / 2, W)], fill=255)
    c.paint(m, (255, 214, 170), alpha)
    m = c.mask()
    ImageDraw.Draw(m).polygon([Q(L / 2 - W * 0.9, -W), Q(L / 2, -W), Q(L / 2, W), Q(L / 2 - W * 0.9, W)], fill=255)
    c.paint(m, (226, 106, 30), alpha)


def logo(scale):
    w, h = 370, 58
    name_parts = [("Zelvan", INK), ("PDF", BLUE), ("编辑器", INK)]
    px = 34
    widths = [text_width(t, px) for t, _ in name_parts]
    s = 52
    gap = 14
    total = s + gap + sum(widths)
    x = (w - total) / 2
    c = Canvas(w, h, scale)
    icon_layer(c, x, (h - s) / 2 - 1, s)
    tx = x + s + gap
    for (t, colour), tw in zip(name_parts, widths):
        m = c.mask()
        ImageDraw.Draw(m).text((tx * c.k, (h / 2) * c.k), t, font=font(px * c.k), fill=255, anchor="lm",
                               stroke_width=int(0.55 * c.k), stroke_fill=255)
        c.paint(m, colour)
        tx += tw + 0.6
    return c.final()


# The program's icon (resource 145 of installer.exe): the logo's tile at every size the
# system asks for, each drawn at its own size rather than scaled from another.
ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)


def icon(size):
    c = Canvas(size, size)
    margin = size * 0.06
    icon_layer(c, margin, margin * 0.6, size - 2 * margin)
    return c.final()


def _dib_entry(img):
    """An icon image as a 32-bit DIB: BITMAPINFOHEADER (height doubled for the mask),
    rows bottom-up in BGRA, then an all-clear AND mask (the alpha channel decides)."""
    import struct
    w, h = img.size
    pixels = img.tobytes("raw", "BGRA")
    rows = [pixels[y * w * 4:(y + 1) * w * 4] for y in range(h)]
    mask_row = ((w + 31) // 32) * 4
    body = b"".join(reversed(rows)) + b"\0" * (mask_row * h)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(body), 0, 0, 0, 0)
    return header + body


def icon_file():
    """The .ico file: small sizes as DIBs (every Windows reads them), 256 as PNG."""
    import struct
    entries = []
    for size in ICON_SIZES:
        img = icon(size)
        entries.append((size, png_bytes(img) if size >= 256 else _dib_entry(img)))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    data = b""
    for size, blob in entries:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return out + data


def question_logo(scale):
    c = Canvas(40, 40, scale)
    disc = c.circle_mask(20, 20, 19)
    c.paint(disc, c.vgradient((64, 170, 250), (24, 128, 232), 1, 39))
    c.paint(c.text_mask(20, 20.5, "?", 26, bold=0.9), WHITE)
    return c.final()


# ---------------------------------------------------------------------------
# Page backgrounds.
# ---------------------------------------------------------------------------

ART = (200, 222, 247)


def doc_outline(c, x, y, s, rot, width=1.2, alpha=110):
    fold = 0.28
    pts = [(0, 0), (1 - fold, 0), (1, fold), (1, 1.3), (0, 1.3)]
    ca, sa = math.cos(math.radians(rot)), math.sin(math.radians(rot))

    def T(u, v):
        u, v = u * s, v * s
        return (x + u * ca - v * sa, y + u * sa + v * ca)
    m = c.stroke_mask([T(*p) for p in pts], width, closed=True)
    m = ImageChops.lighter(m, c.stroke_mask([T(1 - fold, 0), T(1 - fold, fold), T(1, fold)], width))
    for i in range(3):
        v = 0.5 + i * 0.22
        m = ImageChops.lighter(m, c.stroke_mask([T(0.18, v), T(0.82 - 0.18 * (i == 2), v)], width))
    c.paint(m, ART, alpha)


def background(page, scale):
    w, h = 600, 400
    c = Canvas(w, h, scale)
    c.paint(c.rrect_mask(0, 0, w, h, 0), c.vgradient((255, 255, 255), (244, 248, 254), 0, h))
    # A faint sky-coloured glow behind the logo or the animation.
    glow_y = {0: 150, 1: 110, 2: 160, 3: 150}[page]
    g = c.mask()
    ImageDraw.Draw(g).ellipse([(300 - 260) * c.k, (glow_y - 120) * c.k, (300 + 260) * c.k, (glow_y + 120) * c.k], fill=255)
    g = g.filter(ImageFilter.GaussianBlur(50 * c.k))
    c.paint(g, SKY, 150)
    # Waves along the bottom edge.
    for k, (amp, base, alpha) in enumerate([(9, 372, 120), (7, 382, 90), (5, 391, 70)]):
        pts = [(x, base + amp * math.sin((x / 600) * 2 * math.pi * 1.3 + k * 1.1 + page * 0.7)) for x in range(-10, 611, 6)]
        c.paint(c.stroke_mask(pts, 1.1), ART, alpha)
    # Outline art in the corners, placed from a fixed seed per page.
    rnd = random.Random(4729 + page)
    doc_outline(c, 34 + rnd.uniform(-4, 4), 236 + rnd.uniform(-6, 6), 46, -12, alpha=95)
    doc_outline(c, 520 + rnd.uniform(-4, 4), 70 + rnd.uniform(-6, 6), 40, 14, alpha=85)
    ring = ImageChops.subtract(c.circle_mask(560, 300, 34), c.circle_mask(560, 300, 32.8))
    c.paint(ring, ART, 90)
    ring = ImageChops.subtract(c.circle_mask(72, 92, 16), c.circle_mask(72, 92, 14.8))
    c.paint(ring, ART, 80)
    for _ in range(7):
        px, py = rnd.choice([(rnd.uniform(20, 130), rnd.uniform(60, 330)), (rnd.uniform(470, 585), rnd.uniform(50, 340))])
        arm = rnd.uniform(3, 5)
        m = ImageChops.lighter(c.stroke_mask([(px - arm, py), (px + arm, py)], 1.1),
                               c.stroke_mask([(px, py - arm), (px, py + arm)], 1.1))
        c.paint(m, ART, 120)
    for _ in range(10):
        px, py = rnd.choice([(rnd.uniform(20, 140), rnd.uniform(50, 340)), (rnd.uniform(460, 585), rnd.uniform(45, 345))])
        c.paint(c.circle_mask(px, py, rnd.uniform(1.2, 2.2)), ART, 130)
    if page == 3:
        # A little faint confetti around the finished mark.
        for _ in range(16):
            while True:
                px, py = rnd.uniform(140, 460), rnd.uniform(80, 250)
                if not (180 < px < 420 and 135 < py < 235):
                    break
            col = rnd.choice([BLUE_HOT, ORANGE, (120, 200, 250)])
            ang = rnd.uniform(0, math.pi)
            L = rnd.uniform(3, 6)
            if rnd.random() < 0.6:
                m = c.stroke_mask([(px - L * math.cos(ang), py - L * math.sin(ang)),
                                   (px + L * math.cos(ang), py + L * math.sin(ang))], 2.0)
            else:
                m = c.circle_mask(px, py, rnd.uniform(1.6, 2.6))
            c.paint(m, col, 95)
    # A hairline frame so the window stands apart from a white desktop.
    c.paint(c.ring_mask(0, 0, w, h, 0, 1), (206, 218, 232))
    return c.final()


# ---------------------------------------------------------------------------
# Small parts of the pages.
# ---------------------------------------------------------------------------

def speech_bubble(scale):
    """The hint above the licence box; its text is drawn by the window."""
    w, h = 124, 40
    c = Canvas(w, h, scale)
    body = c.rrect_mask(1, 1, w - 1, 31, 4)
    tail = c.mask()
    ImageDraw.Draw(tail).polygon([(13 * c.k, 30 * c.k), (25 * c.k, 30 * c.k), (18 * c.k, 38 * c.k)], fill=255)
    shape = ImageChops.lighter(body, tail)
    c.shadow(shape, 0, 1, 1.2, (20, 30, 45), 45)
    c.paint(shape, (47, 59, 76), 245)
    return c.final()


def folder_field(scale):
    w, h = 344, 40
    c = Canvas(w, h, scale)
    c.paint(c.rrect_mask(0.5, 0.5, w - 0.5, h - 0.5, 4), WHITE)
    c.paint(c.ring_mask(0.5, 0.5, w - 0.5, h - 0.5, 4, 1), LINE)
    return c.final()


def progress_bar(kind, scale):
    w, h = 400, 10
    c = Canvas(w, h, scale)
    m = c.rrect_mask(0, 0, w, h, 5)
    if kind == 1:
        c.paint(m, (227, 235, 245))
    else:
        left, right = ((80, 184, 252), BLUE) if kind == 2 else (GREEN_TOP, GREEN_BOTTOM)
        c.paint(m, c.hgradient(left, right, 0, w))
        c.paint(ImageChops.multiply(m, c.rrect_mask(0, 0, w, 4.5, 2)), WHITE, 40)
    return c.final()


# ---------------------------------------------------------------------------
# Animations.
# ---------------------------------------------------------------------------

def spinner_frame(k, scale, period=92):
    """Frame k of the running animation: a comet that circles twice per period around
    the product's icon, which breathes gently."""
    s = 200
    c = Canvas(s, s, scale)
    cx = cy = s / 2
    R, width = 78, 7
    annulus = ImageChops.subtract(c.circle_mask(cx, cy, R + width / 2), c.circle_mask(cx, cy, R - width / 2))
    c.paint(annulus, (228, 238, 250))
    head = -90 + 720.0 * k / period
    length = 150.0
    ramp = c.mask()
    d = ImageDraw.Draw(ramp)
    steps = 120
    for j in range(steps):
        a0 = head - length + length * j / steps
        a1 = head - length + length * (j + 1) / steps + 0.6
        d.pieslice([(cx - R - 20) * c.k, (cy - R - 20) * c.k, (cx + R + 20) * c.k, (cy + R + 20) * c.k],
                   a0, a1, fill=int(round(255 * ((j + 1) / steps) ** 1.15)))
    arc = ImageChops.multiply(annulus, ramp)
    hx = cx + R * math.cos(math.radians(head))
    hy = cy + R * math.sin(math.radians(head))
    arc = ImageChops.lighter(arc, c.circle_mask(hx, hy, width / 2))
    c.paint(arc, BLUE)
    # The icon in the middle.
    pulse = 1 + 0.035 * math.sin(2 * math.pi * k / period * 2)
    size = 70 * pulse
    icon_layer(c, cx - size / 2, cy - size / 2, size)
    return c.final()


def check_frame(i, scale, n=34):
    """Frame i of the done animation: a disc pops in, a ring ripples out, the tick
    is drawn; the last frames hold the finished check."""
    s = 70
    c = Canvas(s, s, scale)
    cx = cy = s / 2
    R = 29
    grow = ease_out_back(i / 11.0) if i < 11 else 1.0
    ripple = (i - 8) / 16.0
    if 0 < ripple < 1:
        rr = R + 5.5 * ease(ripple)
        ring = ImageChops.subtract(c.circle_mask(cx, cy, rr), c.circle_mask(cx, cy, rr - 1.6))
        c.paint(ring, BLUE, int(round(160 * (1 - ripple) ** 1.5)))
    if grow > 0.01:
        r = R * grow
        disc = c.circle_mask(cx, cy, r)
        c.shadow(disc, 0, 1.5, 1.5, BLUE_DOWN, 55)
        c.paint(disc, c.vgradient((72, 178, 252), (22, 126, 230), cy - r, cy + r))
    p = ease((i - 9) / 15.0)
    if p > 0:
        pts = [(cx - 12.5, cy + 0.5), (cx - 4, cy + 8.5), (cx + 13, cy - 8)]
        segs = [math.dist(pts[0], pts[1]), math.dist(pts[1], pts[2])]
        left = p * sum(segs)
        path = [pts[0]]
        for a, b, L in [(pts[0], pts[1], segs[0]), (pts[1], pts[2], segs[1])]:
            if left <= 0:
                break
            t = min(1.0, left / L)
            path.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
            left -= L
        c.paint(c.stroke_mask(path, 5.0), WHITE)
    return c.final()


# ---------------------------------------------------------------------------
# The table of images: name -> drawing.
# ---------------------------------------------------------------------------

def draw(rel, scale=1):
    """The image named rel (its 1x name) drawn at the given scale."""
    s = scale
    folder, name = os.path.split(rel)
    stem = name[:-4]
    num = int("".join(ch for ch in stem if ch.isdigit()) or 0)
    base = stem.rstrip("0123456789")
    if folder == "common":
        return glyph("min" if base == "minbtn" else "close", num, "light", s)
    if folder == "TipWnd":
        if base in ("minbtn", "closebtn"):
            return glyph("min" if base == "minbtn" else "close", num, "blue", s)
        if base == "logo":
            return question_logo(s)
        return flat_button(100, 30, num, "primary" if base == "okBtn" else "secondary", s)
    if folder == "MessageBoxWnd":
        if base == "closeBtn":
            return glyph("close", num, "grey", s)
        kind = {"okBtn": "primary", "againBtn": "secondary", "coverBtn": "primary",
                "cancelBtn": "secondary", "submitBtn": "primary"}[base]
        width = {"okBtn": 104, "againBtn": 132, "coverBtn": 132}.get(base, 104)
        if base == "okBtn" and num == 4:
            width = 120
        return flat_button(width, 34, num, kind, s)
    if folder == "mainWnd/installBtnAnimate":
        return breathing_frame(num, 50, s)
    if folder == "mainWnd/progressAnimate":
        return spinner_frame(num, s)
    if folder == "mainWnd/finishedAnimate":
        return check_frame(num, s)
    assert folder == "mainWnd", rel
    if base == "bg":
        return background(num - 1, s)
    if base == "logo":
        return logo(s)
    if base == "backBtn":
        return link(50, 15, "返回", num, "left", s)
    if base == "customeBtn":
        return link(87, 16, "自定义安装", num, "right", s)
    if stem == "tipLbl":
        return speech_bubble(s)
    if base in ("treatyCb", "cb"):
        return checkbox(num, s)
    if stem == "installDirEdit":
        return folder_field(s)
    if base == "installDirEdit":
        return outline_button(84, 40, num, s)
    if base in ("installBtn", "openProduceBtn"):
        return big_button(219, 65, num, s)
    if base == "installPrg":
        return progress_bar(num, s)
    raise KeyError(rel)


def png_bytes(img):
    # No text, time or physical-size chunks: the bytes depend on the pixels only.
    buf = io.BytesIO()
    img.save(buf, "PNG", compress_level=9)
    return buf.getvalue()


# The committed images are squeezed losslessly by zopflipng (Debian: zopfli): it picks
# the smallest colour type (a palette where an image has few colours), bit depth and
# filters and packs the pixels with a stronger deflate than zlib's, and gives the same
# bytes for the same input. It never alters a pixel, not even a fully transparent one.
ZOPFLIPNG = ("zopflipng", "-y")


def optimised(data):
    import shutil
    import subprocess
    import tempfile
    if not shutil.which(ZOPFLIPNG[0]):
        raise SystemExit("the skin generator needs %s (Debian package zopfli)" % ZOPFLIPNG[0])
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.png")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(ZOPFLIPNG + (src, out), check=True, stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def twin(rel):
    """The 2x file of a 1x image: the same folder and name with @2x."""
    return rel[:-4] + "@2x.png"


def files_of(images):
    """Every file of the skin: (file, 1x name, scale, size in pixels)."""
    out = []
    for rel, (w, h) in sorted(images.items()):
        out.append((rel, rel, 1, (w, h)))
        out.append((twin(rel), rel, 2, (2 * w, 2 * h)))
    return out


def _draw_checked(item):
    path, rel, scale, size = item
    img = draw(rel, scale)
    if img.size != tuple(size):
        raise ValueError("%s drawn at %dx%d, expected %dx%d" % ((path,) + img.size + tuple(size)))
    return img


def _render_one(item):
    return item[0], optimised(png_bytes(_draw_checked(item)))


def _pixels_one(item):
    img = _draw_checked(item)
    return item[0], img.tobytes()


def _pool_map(fn, items):
    # Each image depends on its name and scale only, so drawing them in parallel changes
    # nothing. Four workers: a 2x page background takes a few hundred MB to draw.
    import multiprocessing
    with multiprocessing.get_context("fork").Pool(min(4, os.cpu_count() or 1)) as pool:
        return dict(pool.map(fn, items, chunksize=2))


def write_all(images, res):
    rendered = _pool_map(_render_one, files_of(images))
    for rel, data in rendered.items():
        path = os.path.join(res, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = f.read()
        if old != data:
            with open(path, "wb") as f:
                f.write(data)
    print("skin art: wrote %d images under %s" % (len(rendered), res))


def decoded(path):
    """A committed file's pixels as 8-bit RGBA, whatever colour type it was stored in."""
    with Image.open(path) as im:
        return im.convert("RGBA").tobytes()


def plain_between(img, left, right):
    """True when every column from left to the width minus right equals the first of
    them: the stretchable middle of a 9-slice image, with nothing drawn on it."""
    w, h = img.size
    if left >= w - right:
        return False
    ref = img.crop((left, 0, left + 1, h)).tobytes()
    return all(img.crop((x, 0, x + 1, h)).tobytes() == ref for x in range(left + 1, w - right))


def verify(images, res, plain):
    """Redraws every image at both scales and compares pixels with the committed files
    (they are stored optimised, so bytes would not match); checks that the images of
    plain (1x name -> left and right corner widths) have nothing drawn between their
    corners, at both scales."""
    items = files_of(images)
    drawn = _pool_map(_pixels_one, items)
    committed = {}
    bad = 0
    for path, rel, scale, size in items:
        try:
            committed[path] = decoded(os.path.join(res, *path.split("/")))
        except OSError:
            pass
        if committed.get(path) != drawn[path]:
            print("skin art: res/%s differs from what the generator draws" % path)
            bad += 1
    for rel, (left, right) in sorted(plain.items()):
        for scale in (1, 2):
            path = rel if scale == 1 else twin(rel)
            size = tuple(v * scale for v in images[rel])
            pixels = committed.get(path, drawn[path])
            if len(pixels) != size[0] * size[1] * 4:
                continue  # a file of the wrong size, reported above
            img = Image.frombytes("RGBA", size, pixels)
            if not plain_between(img, left * scale, right * scale):
                print("skin art: res/%s has something drawn between its corners (%d, %d)"
                      % (path, left, right))
                bad += 1
    if not bad:
        print("skin art: all %d images match the generator pixel for pixel; the %d label-free "
              "images are plain between their corners" % (len(items), len(plain)))
    return 1 if bad else 0
