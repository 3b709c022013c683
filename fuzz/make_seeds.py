#!/usr/bin/env python3
"""Writes the hand-made seed inputs of every target into corpus/<target>/seed-*.

Run once when a seed changes; the files are committed. Inputs that the fuzzers found
(crash-*, timeout-*) and the minimised corpus (named by content hash) sit beside them.
Usage: make_seeds.py [skin folder] [7zz]"""
import base64, gzip, io, os, struct, subprocess, sys, tempfile, urllib.parse, zlib

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(here)
skin = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "installer", "skin")
sevenzip = sys.argv[2] if len(sys.argv) > 2 else "7zz"


def put(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def text(s):  # one length byte, then the bytes (fuzz::Input::Text)
    b = s.encode("utf-8") if isinstance(s, str) else s
    return bytes([len(b)]) + b


# --- status lines: the first byte picks the chunk cuts --------------------------------
package = ("Encode=UTF8\nProgress=0.1\nProgress=0.4\nProgress=0.9\nInstallVersion=1.0.0\n"
           "InstPath=C:\\Program Files\\DIDUDOvevav\nExePath=C:\\Program Files\\DIDUDOvevav\\product.exe\n"
           "UninstEp=C:\\Program Files\\DIDUDOvevav\\uninst.ep\nStartupStyle=UserStartup\n"
           "TopShowDetention=3000\nFinsihCloseDetention=5000\nStartUrl=http://127.0.0.1/welcome\n"
           "Message=安装中\nProgress=1.0\nState=Success\n")
put("status_lines", "package-whole", b"\x02" + package.encode())
put("status_lines", "package-small-chunks", b"\x03" + package.encode())
put("status_lines", "fail-crlf", b"\x05Progress=0.5\r\nError=disk full\r\nState=Fail\r\n")
put("status_lines", "gbk", b"\x07Encode=936\nMessage=" + "安装完成".encode("gbk") + b"\nStartExe=a.exe\n"
    b"UninstExe=u.exe\nState=Success\n")
put("status_lines", "uninstaller", b"\x09Encode=ACP\nProgress=0.2\nProgress=1.0\nState=Success\n")
put("status_lines", "long-value", b"\x0bInstPath=" + b"x" * 800 + b"\nProgress=1e999\nState= Success \n")

# --- settings: the file, a NUL, the command line; the first byte is XP or not --------
ini = ("[Install]\r\nDownloadUrl=http://127.0.0.1:8080/redirect/ver1/pdfeditor/${ROUTE}/1.0/installer/123456\r\n"
       "DownloadType=3\r\nIsCheckNet=true\r\nIsEnableAppSensors=false\r\nDlAppNameSuffix=.downloader\r\n"
       "m_DlAppVersion=2.0\r\nDownloadScale=0.5\r\nInstCmd=\"/a /b\"\r\nAnalyticsUrl=http://127.0.0.1:9/sa?project=pc\r\n")
put("settings", "file-and-line", b"\x00" + ini.encode() + b"\x00" +
    b'installer.exe -downloadtype=2 "-instcmd=/x /y" -downloadscale=nan -language=1 -ischecknet')
put("settings", "xp-no-line", b"\x01" + ini.encode())
put("settings", "odd-file", b"\x00[install]\nDownloadType=99999999999\nDownloadScale=1e400\n[Other]\nInstCmd='q'\n")

# --- command lines --------------------------------------------------------------------
put("cmdline", "options", 'installer.exe -downloadurl=http://a/b "-instcmd=/a /b" -ischecknet=true -ischecknet=false')
put("cmdline", "quotes", '"C:\\Program Files\\installer.exe" a\\\\\\"b "c d"e "" "x""y" \\\\"z\\"')
put("cmdline", "tabs", "prog\t-language=2\t\t\"-dlappversion=1 2\\\\\"")

# --- layouts and attributes -------------------------------------------------------------
for name in sorted(os.listdir(skin)):
    if name.endswith(".xml"):
        with open(os.path.join(skin, name), "rb") as f:
            put("markup", name, f.read())
put("markup", "sequences", '<Window size="300,200"><Default name="Button" value="width=&quot;20&quot; height=\'10\'"/>'
    '<VerticalLayout><SequenceButton sequencebkimage="res\\a\\%.3d.png" sequencecount="4" autostart="true" '
    'sequenceround="true" sequencespan="10"/><SequenceLabel sequencebkimage="f%d.png" sequencecount="3" autostart="true" sequenceloop="false"/>'
    '<TabLayout selectedid="1"><Label text="a" bkimage="file=\'x.png\' source=\'1,1,3,2\' corner=\'1,1,1,1\' hole=\'true\'"/>'
    '<Button normalimage="file=\'b.png\' dest=\'0,0,2000,2000\' xtiled=\'true\' fade=\'128\'"/></TabLayout>'
    '<Combo><Item text="one"/><ListLabelElement text="two"/></Combo><Edit text="e" maxchar="5"/>'
    '<Progress value="50" max="100" foreimage="p.png"/><CheckBox selected="true" selectedimage="c.png"/></VerticalLayout></Window>')
put("attribute_list", "default", 'width="20" height=\'10\' bkimage="file=\'a.png\' corner=\'1,2,3,4\'" text=""')
put("attribute_list", "values", " #FF00AA33 -12,3,+4 , 5 true")
put("attribute_list", "broken", 'a="1" b=2 c="3"')
put("image_attr", "bare", "  res\\mainWnd\\bg1.png  ")
put("image_attr", "pairs", "file='res\\a.png' dest='1,2,3,4' source='0,0,10,10' corner='2,2,2,2' mask='#FFFF00FF' "
    "fade='300' hole='true' xtiled='TRUE' ytiled='false' unknown='x'")
put("image_attr", "unquoted", "res=b.png,fade=-5\tdest=\"1,1\" file=")

# --- images ---------------------------------------------------------------------------
def png(width, height, colour_type, depth, rows, interlace=0, palette=None, trns=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", palette)
    if trns:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")

mask_on = b"\x01\x00\xff\x00\xff"
put("image_cache", "rgba", mask_on + png(2, 2, 6, 8, b"\x00" + b"\xff\x00\xff\x80" * 2 + b"\x00" + b"\x10\x20\x30\xff" * 2))
put("image_cache", "palette", b"\x00\x00\x00\x00\x00" + png(3, 1, 3, 8, b"\x00\x00\x01\x02", palette=b"\x00\x00\x00\xff\x00\x00\x00\xff\x00", trns=b"\x00\x80"))
put("image_cache", "gray16-interlaced", b"\x00\x00\x00\x00\x00" + png(3, 3, 0, 16, b"\x00" + b"\x12\x34" * 3 * 3 + b"\x00" * 6, interlace=1))
bmp_rows = b"".join(bytes([x * 40, 255 - x * 40, 7]) for x in range(3)) + b"\x00" * 3
put("image_cache", "bmp", b"\x00\x00\x00\x00\x00" + b"BM" + struct.pack("<IHHI", 54 + 24, 0, 0, 54) +
    struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 24, 0, 24, 2835, 2835, 0, 0) + bmp_rows * 2)
put("image_cache", "gif", b"\x00\x00\x00\x00\x00" + b"GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
    b"!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x84\x1d\x05\x00;")
try:
    from PIL import Image
    buf = io.BytesIO()
    Image.new("RGB", (9, 7), (200, 30, 60)).save(buf, "JPEG", quality=50)
    put("image_cache", "jpeg", b"\x00\x00\x00\x00\x00" + buf.getvalue())
    buf = io.BytesIO()
    Image.new("L", (5, 4), 77).save(buf, "JPEG", progressive=True)
    put("image_cache", "jpeg-progressive", b"\x00\x00\x00\x00\x00" + buf.getvalue())
except ImportError:
    pass

# --- 7z archives ------------------------------------------------------------------------
with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "src")
    os.makedirs(os.path.join(src, "res", "Sub"))
    with open(os.path.join(src, "mainWnd.xml"), "wb") as f:
        f.write(b'<Window size="10,10"><Control/></Window>' * 3)
    with open(os.path.join(src, "res", "Sub", "Bild.PNG"), "wb") as f:
        f.write(png(1, 1, 2, 8, b"\x00\x01\x02\x03"))
    open(os.path.join(src, "res", "empty.txt"), "wb").close()
    with open(os.path.join(src, "名字.txt"), "wb") as f:
        f.write("内容".encode())
    # Fixed times, so that the archives come out the same on every run.
    for folder, dirs, files in os.walk(src):
        for n in dirs + files:
            os.utime(os.path.join(folder, n), (1700000000, 1700000000))
    for name, switches in [("lzma2-solid", ["-m0=lzma2", "-ms=on"]), ("lzma-files", ["-m0=lzma", "-ms=off"]),
                           ("copy", ["-m0=copy"]), ("bcj-lzma", ["-mf=BCJ", "-m0=lzma"]),
                           ("delta", ["-m0=delta:4", "-m1=lzma2"]), ("header-plain", ["-m0=lzma2", "-mhc=off"])]:
        out = os.path.join(tmp, name + ".7z")
        subprocess.run([sevenzip, "a", "-t7z", "-bso0", "-bsp0", *switches, out, "."], cwd=src, check=True)
        with open(out, "rb") as f:
            put("archive_7z", name, f.read())

# --- download addresses -------------------------------------------------------------------
put("download_address", "package", "http://127.0.0.1:8080/pkg/0123456789abcdef0123456789abcdef/setup.exe")
put("download_address", "route", "http://dl.example/redirect/ver1/pdfeditor/${ROUTE}/1.0/installer/123456?a=b c&d=%20é")
put("download_address", "short", "/x")
put("download_address", "file", "file:///C:/Temp/pkg/abc/setup.exe")

# --- identity: one text (the redirection's value), then the identity file ---------------
ident = ("[Base]\r\nDistinctId=0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\r\nPrimaryDistinctId=\r\nUserId=user-1\r\n"
         "UserVipLevel=3\r\nURL=https://collect.example/sa?project=pc\r\nisLogined=OK\r\n")
put("identity", "logged-in", text("C:\\Users\\u\\AppData\\KVLocal\\Installer\\Installer_KVSConfigure.ini") + ident.encode())
put("identity", "empty", text("") + b"")
put("identity", "odd", text("noseparator") + b"[base]\nDistinctId=\"  quoted  \"\nUserVipLevel=-7x\n[Base]\nisLogined=NG\n")

# --- SDK records (see targets/sdk_record.cpp for the layout) ------------------------------
def prop(kind, key, *values):
    return bytes([kind]) + text(key) + b"".join(values)

u64 = lambda v: struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)
u32 = lambda v: struct.pack(">I", v & 0xFFFFFFFF)
record = (b"\x00" + text("Download") + text("0A1B2C3D-4E5F") + text("") + b"\x01" + u64(1700000000123) +
          u32(17) + u32(345) +
          b"\x02" + prop(0, "app_name", text("VARAruzaz")) + prop(3, "$is_first_day", b"\x01") +
          b"\x01" +
          prop(0, "url", text("http://a/\"b\"\\\t\n")) + prop(1, "size", u64(-5)) + prop(2, "speed", struct.pack(">d", 1234567.5)) +
          prop(4, "$time", u64(1700000000), u32(250)) + prop(5, "tags", b"\x02", text("a"), text("中")) +
          prop(6, "nested", b"\x02", prop(0, "k", text("v")), prop(2, "n", struct.pack(">d", 1e-7))) +
          prop(0, "$project", text("pc")))
put("sdk_record", "track", record)
put("sdk_record", "signup", b"\x01" + text("SignUp") + text("login") + text("anon") + b"\x00" + u64(5) + u32(0) + u32(0) + b"\x00")
put("sdk_record", "profile", b"\x02" + text("") + text("id") + text("") + b"\x01" + u64(-1) + u32(1) + u32(2) + b"\x00" +
    prop(1, "$is_login_id", u64(1)) + prop(0, "bad\x01", text("\xff")))

# --- resume records and the header lines validators come from ------------------------------
put("resume_record", "record",
    "zv-resume 1\nurl http://127.0.0.1:8080/pkg/0123456789abcdef0123456789abcdef/zv-package.exe\n"
    "size 41943040\ndigest 0123456789abcdef0123456789abcdef\netag \"0123456789abcdef0123456789abcdef\"\n"
    "last-modified Tue, 22 Dec 2026 11:09:53 GMT\nend\n")
put("resume_record", "record-date-only",
    "zv-resume 1\nurl http://h/x.exe\nsize 5\ndigest \netag \nlast-modified Tue, 22 Dec 2026 11:09:53 GMT\nend\n")
put("resume_record", "record-cut", "zv-resume 1\nurl http://h/x.exe\nsize 5")
put("resume_record", "etag-line", "ETag: \t W/\"abc\" \r\n")
put("resume_record", "date-line", "last-modified:Tue, 22 Dec 2026 11:09:53 GMT\r\n")

# --- staging files --------------------------------------------------------------------------
put("staging", "records", '{"a":1}\n{"type":"track","properties":{"x":[1,2]}}\r\nnot json\n{"torn":\n[1]\n{}\n')
put("staging", "deep", "{" + '"a":' * 1 + "[" * 100 + "]" * 100 + "}\n")

# --- collector bodies -----------------------------------------------------------------------
batch = b'[{"type":"track","event":"Start","distinct_id":"d1","properties":{}},{"type":"profile_set","distinct_id":"d2"}]'
body = "data_list=" + urllib.parse.quote(base64.b64encode(gzip.compress(batch, mtime=0)).decode(), safe="") + "&gzip=1"
put("collector_body", "sdk-body", b"\x00" + body.encode())
put("collector_body", "plain-body", b"\x00data_list=" + base64.b64encode(batch) + b"&x=y")
put("collector_body", "encode-first", b"\x01" + b'{"type":"track","distinct_id":"a"}\n{"type":"profile_set","distinct_id":"b"}')
put("collector_body", "bad", b"\x00gzip=1&data_list=%4")

# --- sequence attributes ----------------------------------------------------------------------
put("sequence_frame", "round", "sequencebkimage=res\\mainWnd\\installBtnAnimate\\%.3d.png\nsequencecount=5\nautostart=true\nsequenceround=true\nsequencespan=20")
put("sequence_frame", "label", "sequencebkimage=f%%%05x.png\nsequencecount=2\nsequenceloop=false\nsequenceround=false")
put("sequence_frame", "bad-pattern", "sequencebkimage=%s%d\nsequencecount=4294967295")

# --- the registry record and the folder box: flags, then NUL-separated fields ------------
put("previous_install", "recorded", b"\x07C:\\Program Files\\DIDUDOvevav\x00\x00D:\\Apps\\New\x00.")
put("previous_install", "uninstaller", b"\x18C:\\Old\x00C:\\Old\\uninst.ep\x00C:\\Old\\\x00false")
put("previous_install", "long", b"\x21" + b"\x00" * 2 + b"C:\\" + b"a\\" * 140)

# --- the proxy choice: setting, address, proxy list, bypass list (length-prefixed); or a
# stored connection settings value ---------------------------------------------------------
def proxy_case(setting, url, plist, bypass):
    return text(setting) + text(url) + text(plist) + text(bypass)


def connection_settings(flags, proxy, bypass, script):
    out = struct.pack("<III", 0x46, 1, flags)
    for s in (proxy, bypass, script):
        out += struct.pack("<I", len(s)) + s.encode()
    return out + b"\x00" * 32


put("proxy_rules", "named", proxy_case("alice:s%40c@Proxy.example:3128", "http://127.0.0.1:8080/pkg/a/b.exe",
                                       "127.0.0.1:8888", "<local>;*.corp.example"))
put("proxy_rules", "per-scheme", proxy_case("direct", "https://download.example.com/x",
                                            "http=a:1;https=[::1]:2;socks=s:3", "<-loopback>;10.*"))
put("proxy_rules", "script-answer", proxy_case("http://p:80/", "http://[::1]:99/", "PROXY p:8080; DIRECT",
                                               "https://secure.example:443 host:8080"))
put("proxy_rules", "stored-manual", connection_settings(3, "127.0.0.1:8888", "<local>", ""))
put("proxy_rules", "stored-script", connection_settings(5, "", "", "http://127.0.0.1:1/proxy.pac"))

# --- the log's redaction: bytes that pick an address's parts and a command line's options;
# the whole input is also free text ------------------------------------------------------
put("redaction", "userinfo-slash", b"\x00\x02\x05" + b"\x10\x03\x22\x05" + b"\x04\x41\x42\x43\x44\x45" + b"\x01\x02\x01\x03"
    + b"\x02\x01\x03\x00\x05\x41\x01\x3c\x02\x03\x04\x05")
put("redaction", "address-text", "http://bob:pa/ss@host/x?access_token=abc&sig=1#id_token=2 -proxy=u:p@h:1 -proxypassword=x")
put("redaction", "command-line", bytes(range(0, 256, 3)))
