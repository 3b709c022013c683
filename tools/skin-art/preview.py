"""Pictures of the installer's windows, composed from the layouts and the images.

A small stand-in for the toolkit's layout: fixed and flexible children along the
container's axis, fixed cross sizes placed at the start, padding as left/top/right/
bottom margins. Good enough to judge the artwork in place; the toolkit decides the
real pixels.
"""
import os
import xml.etree.ElementTree as ET

from PIL import Image, ImageDraw

import art

CONTAINERS = {"VerticalLayout", "HorizontalLayout", "TabLayout"}


def quad(text):
    parts = [int(p) for p in text.split(",")] if text else []
    return (parts + [0, 0, 0, 0])[:4]


def colour(text):
    text = text.lstrip("#")
    if len(text) == 6:
        text = "FF" + text
    v = int(text, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, (v >> 24) & 255)


class Preview:
    def __init__(self, skin, layout, page=None, title_page=None, overrides=None):
        self.skin = skin
        self.root = ET.parse(os.path.join(skin, layout)).getroot()
        self.w, self.h = (int(v) for v in self.root.get("size").split(","))
        self.fonts = {}
        self.bold = set()
        self.default_font = 14
        for f in self.root.findall("Font"):
            self.fonts[f.get("id")] = int(f.get("size"))
            if f.get("bold") == "true":
                self.bold.add(f.get("id"))
            if f.get("default") == "true":
                self.default_font = int(f.get("size"))
        self.page, self.title_page = page, title_page
        self.overrides = overrides or {}
        self.img = Image.new("RGBA", (self.w, self.h), (255, 255, 255, 255))

    def image(self, value):
        files = self.image_files(value)
        if not files:
            return None, {}
        path = os.path.join(self.skin, *files.replace("\\", "/").split("/"))
        if not os.path.exists(path):
            # The archive matches names without regard to case.
            folder, name = os.path.split(path)
            for f in os.listdir(folder):
                if f.lower() == name.lower():
                    path = os.path.join(folder, f)
        if not os.path.exists(path):
            return None, {}
        opts = {}
        if "=" in value:
            import re
            opts = dict(re.findall(r"(\w+)='([^']*)'", value))
        return Image.open(path).convert("RGBA"), opts

    @staticmethod
    def image_files(value):
        import re
        if "=" not in value:
            return value
        m = re.search(r"file='([^']*)'", value)
        return m.group(1) if m else None

    def draw_image(self, value, rect, clip_w=None):
        img, opts = self.image(value)
        if img is None:
            return
        x0, y0, x1, y1 = rect
        if "source" in opts:
            img = img.crop(quad(opts["source"]))
        if "dest" in opts:
            d = quad(opts["dest"])
            x0, y0, x1, y1 = x0 + d[0], y0 + d[1], x0 + d[2], y0 + d[3]
        size = (max(1, x1 - x0), max(1, y1 - y0))
        if img.size != size:
            img = img.resize(size, Image.LANCZOS)
        if clip_w is not None:
            img = img.crop((0, 0, max(1, clip_w), img.height))
        self.img.alpha_composite(img, (x0, y0))

    def draw_text(self, el, rect, selected=False, disabled=False):
        text = self.overrides.get(el.get("name"), {}).get("text", el.get("text"))
        if not text:
            return
        px = self.fonts.get(el.get("font"), self.default_font)
        bold = el.get("font") in self.bold
        c = colour(el.get("textcolor", "#FF000000"))
        if selected and el.get("selectedtextcolor"):
            c = colour(el.get("selectedtextcolor"))
        if disabled and el.get("disabledtextcolor"):
            c = colour(el.get("disabledtextcolor"))
        pad = quad(el.get("textpadding"))
        x0, y0, x1, y1 = rect[0] + pad[0], rect[1] + pad[1], rect[2] - pad[2], rect[3] - pad[3]
        align = el.get("align", "center" if el.tag in ("Button", "SequenceButton") else "left")
        lines = [text]
        if el.get("multiline") == "true":
            lines, line = [], ""
            for ch in text:
                if art.text_width(line + ch, px) > (x1 - x0):
                    lines.append(line)
                    line = ch
                else:
                    line += ch
            lines.append(line)
        lh = px * 1.35
        top = (y0 + y1) / 2 - lh * len(lines) / 2
        for i, line in enumerate(lines):
            cy = top + lh * (i + 0.5)
            if align == "center":
                art.draw_text(self.img, ((x0 + x1) / 2, cy), line, px, c, "mm", bold)
            elif align == "right":
                art.draw_text(self.img, (x1, cy), line, px, c, "rm", bold)
            else:
                art.draw_text(self.img, (x0, cy), line, px, c, "lm", bold)

    def visible(self, el):
        ov = self.overrides.get(el.get("name"), {})
        return ov.get("visible", el.get("visible", "true")) != "false"

    def layout(self, el, rect):
        tag = el.tag
        if not self.visible(el):
            return
        self.paint(el, rect)
        if tag not in CONTAINERS:
            return
        children = [c for c in el if c.tag != "Font" and self.visible(c)]
        x0, y0, x1, y1 = rect
        if tag == "TabLayout":
            sel = int(el.get("selectedid", "0"))
            if el.get("name") == "mainTabLt" and self.page is not None:
                sel = self.page
            if el.get("name") == "titleTabLt" and self.title_page is not None:
                sel = self.title_page
            kids = [c for c in el if c.tag != "Font"]
            self.layout(kids[sel], rect)
            return
        horizontal = tag == "HorizontalLayout"
        total = (x1 - x0) if horizontal else (y1 - y0)
        sizes, fixed, flex = [], 0, 0
        for c in children:
            pad = quad(c.get("padding"))
            extra = pad[0] + pad[2] if horizontal else pad[1] + pad[3]
            s = c.get("width" if horizontal else "height")
            if s:
                sizes.append(int(s) + extra)
                fixed += int(s) + extra
            else:
                sizes.append(None)
                flex += 1
                fixed += extra
        share = (total - fixed) / flex if flex else 0
        pos = x0 if horizontal else y0
        acc = 0.0
        for c, s in zip(children, sizes):
            pad = quad(c.get("padding"))
            if s is None:
                acc += share
                s = int(round(acc)) - int(round(acc - share))
                s += (pad[0] + pad[2]) if horizontal else (pad[1] + pad[3])
            if horizontal:
                cw = s - pad[0] - pad[2]
                ch = int(c.get("height")) if c.get("height") else (y1 - y0) - pad[1] - pad[3]
                r = (pos + pad[0], y0 + pad[1], pos + pad[0] + cw, y0 + pad[1] + ch)
            else:
                ch = s - pad[1] - pad[3]
                cw = int(c.get("width")) if c.get("width") else (x1 - x0) - pad[0] - pad[2]
                r = (x0 + pad[0], pos + pad[1], x0 + pad[0] + cw, pos + pad[1] + ch)
            self.layout(c, r)
            pos += s

    def paint(self, el, rect):
        x0, y0, x1, y1 = rect
        ov = self.overrides.get(el.get("name"), {})
        if el.get("bkcolor"):
            c = colour(el.get("bkcolor"))
            if c[3]:
                r = int(el.get("borderround", "0,0").split(",")[0])
                layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
                ImageDraw.Draw(layer).rounded_rectangle([x0, y0, x1 - 1, y1 - 1], radius=r, fill=c)
                self.img.alpha_composite(layer)
        bk = ov.get("bkimage", el.get("bkimage"))
        if el.tag in ("SequenceButton", "SequenceLabel"):
            frame = ov.get("frame", 0)
            bk = el.get("sequencebkimage") % frame
        if bk:
            if el.tag == "Progress":
                self.draw_image(bk, rect)
                value = ov.get("value", 45)
                self.draw_image(el.get("foreimage"), rect, clip_w=int((x1 - x0) * value / 100))
            else:
                self.draw_image(bk, rect)
        if el.tag == "Button" and el.get("normalimage"):
            self.draw_image(el.get(ov.get("state", "normalimage")), rect)
        if el.tag == "CheckBox":
            sel = ov.get("selected", el.get("selected") == "true")
            key = "selectedimage" if sel else "normalimage"
            if el.get(key):
                self.draw_image(el.get(key), rect)
            self.draw_text(el, rect, selected=sel)
        elif el.tag in ("Label", "Button", "SequenceButton"):
            self.draw_text(el, rect, disabled=ov.get("state") == "disabledimage")
        elif el.tag == "Edit":
            self.draw_text(el, rect)

    def render(self):
        body = [c for c in self.root if c.tag != "Font"][0]
        self.layout(body, (0, 0, self.w, self.h))
        return self.img


def framed(img):
    """The window with a soft shadow on a desktop-grey margin, as a user would see it."""
    m = 24
    out = Image.new("RGBA", (img.width + 2 * m, img.height + 2 * m), (214, 220, 228, 255))
    from PIL import ImageFilter
    sh = Image.new("L", out.size, 0)
    ImageDraw.Draw(sh).rectangle([m + 1, m + 1, m + img.width, m + img.height], fill=90)
    sh = sh.filter(ImageFilter.GaussianBlur(6))
    dark = Image.new("RGBA", out.size, (0, 59, 118, 255))
    dark.putalpha(sh)
    out.alpha_composite(dark)
    out.alpha_composite(img, (m, m))
    return out


def main(skin, folder):
    os.makedirs(folder, exist_ok=True)
    hidden_title = {"titleGrpCtn": {"visible": "false"}}
    shots = [
        ("page0-quick-install", "mainWnd.xml", dict(page=0, title_page=0, overrides={})),
        ("page0-terms-not-accepted", "mainWnd.xml", dict(page=0, title_page=0, overrides={
            "tipLbl": {"visible": "true"}, "treatyCb": {"selected": False}, "treatyBtn": {"selected": False},
            "customeBtn": {"state": "disabledimage"}, "defaultInstallBtn": {"frame": 49}})),
        ("page1-custom-install", "mainWnd.xml", dict(page=1, title_page=1, overrides={
            "winCtn": {"bkimage": "res\\mainWnd\\bg2.png"},
            "installDirEdit": {"text": "C:\\Program Files (x86)\\ZelvanPDF"},
            "customeInstallBtn": {"frame": 30}})),
        ("page2-progress", "mainWnd.xml", dict(page=2, title_page=2, overrides=dict(hidden_title, **{
            "winCtn": {"bkimage": "res\\mainWnd\\bg3.png"},
            "progressAnLb": {"frame": 20}, "progressLb": {"text": "正在安装中:45%，请稍候..."},
            "installPrg": {"value": 45}}))),
        ("page3-finished", "mainWnd.xml", dict(page=3, title_page=0, overrides={
            "winCtn": {"bkimage": "res\\mainWnd\\bg4.png"}, "finishedLbl": {"frame": 33}})),
        ("dialog-exit", "exitTipWnd.xml", {}),
        ("dialog-installed-path", "InstalledPathTipWnd.xml", {}),
        ("dialog-message1", "MessageBox1Wnd.xml", dict(overrides={
            "captionLbl": {"text": "温馨提示"},
            "textLbl": {"text": "安装程序检测到ZelvanPDF编辑器正在运行，请退出程序后再安装"}})),
        ("dialog-message2", "MessageBox2Wnd.xml", dict(overrides={
            "captionLbl": {"text": "温馨提示"}, "textLbl": {"text": "无效路径"}})),
        ("dialog-network", "NetworkTipWnd.xml", {}),
    ]
    pictures = []
    for name, layout, kw in shots:
        img = framed(Preview(skin, layout, **kw).render())
        img.convert("RGB").save(os.path.join(folder, name + ".png"), optimize=True)
        pictures.append(img)
    print("skin preview: %d pictures in %s" % (len(pictures), folder))
    return 0
