/*
 * Feeds the toolkit's attribute parsers, PNG decoder and image cache with small inputs and
 * compares the results field by field or pixel by pixel. The decoding and cache tests build their
 * PNGs in memory with EncodePngForTest, which stands outside the unnamed namespace and so can be
 * linked from other test sources. The cache tests pass a loader lambda that counts or logs its
 * calls, so a second decode or a forgotten miss shows up as an extra load. Cached images are
 * compared by pointer: the same pointer means the same entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/core/attributes.h"
#include "toolkit/core/image.h"
#include "base/text.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace zvui {

// A PNG of straight RGBA rows, for the tests that feed images through the decoder.
std::string EncodePngForTest(int w, int h, const std::vector<unsigned char>& rgba) {
  // The writer reports its output through a C callback, so the lambda captures nothing and reaches
  // the string through ctx. It appends, so output that comes in pieces is kept too. The rows are
  // tightly packed, w * 4 bytes each, so rgba must hold w * h * 4 bytes.
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

namespace {

// Each expected value starts from a default ImageAttr and sets just the fields its text should
// change, so a row also fails when the parser touches a field the text does not mention.
TEST(ImageAttr, ParsesPathsAndKeyValueLists) {
  struct Case {
    const wchar_t* text;
    bool ok;
    ImageAttr expect;
  };
  auto attr = [](std::wstring file) {
    ImageAttr a;
    a.file = file;
    return a;
  };
  ImageAttr check = attr(L"res\\mainWnd\\treatyCb1.png");
  check.hasDest = true;
  check.dest = Rect(0, 0, 18, 18);
  ImageAttr link = attr(L"res\\mainWnd\\customeBtn1.png");
  link.hasDest = true;
  link.dest = Rect(0, 1, 87, 17);
  link.hasSource = true;
  link.source = Rect(0, 0, 87, 16);
  // The mask in this row's text has six digits and must come out opaque, 0xFFFF0000. Fade, hole
  // and tiling are written in the text but not set here, so the row also requires 255 and false to
  // be their defaults.
  ImageAttr bar = attr(L"res\\mainWnd\\installPrg1.png");
  bar.corner = Rect(5, 5, 5, 5);
  bar.hasMask = true;
  bar.mask = 0xFFFF0000;
  // The row for this one spells hole as 'TRUE' and carries an unknown key: the case of the value
  // must not matter, and a key the parser does not know must not make it fail.
  ImageAttr glyph = attr(L"res\\common\\minbtn1.png");
  glyph.fade = 128;
  glyph.hole = true;
  glyph.xtiled = true;
  glyph.ytiled = true;
  // A fade of 999 is held to 255. The same row puts fade before file and uses double quotes, so
  // neither key order nor the kind of quote may matter.
  ImageAttr clamped = attr(L"a.png");
  clamped.fade = 255;

  Case cases[] = {
      {L"res\\mainWnd\\bg1.png", true, attr(L"res\\mainWnd\\bg1.png")},
      {L"  res/x.png ", true, attr(L"res/x.png")},
      {L"file='res\\mainWnd\\treatyCb1.png' dest='0,0,18,18'", true, check},
      {L"file='res\\mainWnd\\customeBtn1.png' dest='0,1,87,17' source='0,0,87,16'", true, link},
      {L"file='res\\mainWnd\\installPrg1.png' corner='5,5,5,5' mask='#FF0000' fade='255' hole='false' "
       L"xtiled='false' ytiled='false'",
       true, bar},
      {L"file='res\\common\\minbtn1.png' fade='128' hole='TRUE' xtiled='true' ytiled='true' unknown='7'", true,
       glyph},
      {L"fade='999' file=\"a.png\"", true, clamped},
      {L"", false, ImageAttr()},
      {L"   ", false, ImageAttr()},
      {L"dest='0,0,1,1'", false, ImageAttr()},
      {L"file='unterminated", false, ImageAttr()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.text));
    ImageAttr got;
    ASSERT_EQ(ParseImageAttr(c.text, &got), c.ok);
    // When parsing is meant to fail, the contents of got are left unspecified and are not
    // compared.
    if (!c.ok) continue;
    EXPECT_EQ(Utils::WideToUtf8(got.file), Utils::WideToUtf8(c.expect.file));
    EXPECT_EQ(got.hasDest, c.expect.hasDest);
    EXPECT_EQ(got.dest, c.expect.dest);
    EXPECT_EQ(got.hasSource, c.expect.hasSource);
    EXPECT_EQ(got.source, c.expect.source);
    EXPECT_EQ(got.corner, c.expect.corner);
    EXPECT_EQ(got.hasMask, c.expect.hasMask);
    EXPECT_EQ(got.mask, c.expect.mask);
    EXPECT_EQ(got.fade, c.expect.fade);
    EXPECT_EQ(got.hole, c.expect.hole);
    EXPECT_EQ(got.xtiled, c.expect.xtiled);
    EXPECT_EQ(got.ytiled, c.expect.ytiled);
  }
}

TEST(Attributes, ParsesColoursNumbersAndRectangles) {
  Color c = 0;
  EXPECT_TRUE(ParseColor(L"#FF1A1A1A", &c));
  EXPECT_EQ(c, 0xFF1A1A1Au);
  // Eight digits are read alpha first: 0x26 is the alpha and 003B76 the red, green and blue.
  EXPECT_TRUE(ParseColor(L"#26003B76", &c));
  EXPECT_EQ(c, 0x26003B76u);
  EXPECT_TRUE(ParseColor(L"#00000000", &c));
  EXPECT_EQ(c, 0u);
  EXPECT_TRUE(ParseColor(L"FF0000", &c));  // six digits: opaque
  EXPECT_EQ(c, 0xFFFF0000u);
  EXPECT_FALSE(ParseColor(L"#12345", &c));
  EXPECT_FALSE(ParseColor(L"red", &c));

  EXPECT_EQ(ParseRect(L"20,0,0,2"), Rect(20, 0, 0, 2));
  EXPECT_EQ(ParseRect(L"0, 7, 12, 6"), Rect(0, 7, 12, 6));
  // Parts that are missing at the end of a rectangle count as 0, and a minus sign is accepted.
  EXPECT_EQ(ParseRect(L"-3,4"), Rect(-3, 4, 0, 0));
  EXPECT_EQ(ParseSize(L"600,400"), (Size{600, 400}));
  int v = 0;
  EXPECT_TRUE(ParseInt(L"-20", &v));
  EXPECT_EQ(v, -20);
  EXPECT_FALSE(ParseInt(L"x", &v));
  EXPECT_TRUE(ParseBool(L"True"));
  // Just the word counts as true, in whatever case; a number does not.
  EXPECT_FALSE(ParseBool(L"1"));
}

// Pairs come back in the order of the text. The parser stops at the first malformed pair and keeps
// those before it, so one bad attribute costs everything after it but nothing earlier. Single
// quotes inside a double-quoted value belong to the value, which lets an image description be
// nested in a list.
TEST(Attributes, ReadsAttributeLists) {
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  struct Case {
    const wchar_t* list;
    Pairs expected;
  };
  const Case cases[] = {
      {L"height=\"22\" textcolor=\"#FF112233\"", {{L"height", L"22"}, {L"textcolor", L"#FF112233"}}},
      {L"  text='a b' font=\"1\"", {{L"text", L"a b"}, {L"font", L"1"}}},
      {L"bkimage=\"file='x.png' fade='255'\"", {{L"bkimage", L"file='x.png' fade='255'"}}},
      {L"text=\"\"", {{L"text", L""}}},
      {L"width=\"10\" height=12 text=\"x\"", {{L"width", L"10"}}},  // unquoted: the rest is dropped
      {L"width=\"10\" text=\"open", {{L"width", L"10"}}},
      {L"no pairs here", {}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Utils::WideToUtf8(c.list));
    EXPECT_EQ(ParseAttributeList(c.list), c.expected);
  }
}

std::string EncodePng(int w, int h, const std::vector<unsigned char>& rgba) { return EncodePngForTest(w, h, rgba); }

// Pixels are stored row by row as 0xAARRGGBB with the colour already multiplied by alpha. That is
// why the fully transparent white pixel must become 0 and not keep its white.
TEST(ImageDecode, PremultipliesAndAppliesTheMask) {
  // Red opaque, green half transparent, blue opaque, white transparent.
  const std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
  const std::string png = EncodePng(2, 2, rgba);
  Image image;
  ASSERT_TRUE(DecodeImage(png.data(), png.size(), &image));
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  EXPECT_TRUE(image.hasAlpha);
  EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(image.pixels[1], 0x80008000u);  // 255 * 128 / 255 rounded
  EXPECT_EQ(image.pixels[2], 0xFF0000FFu);
  EXPECT_EQ(image.pixels[3], 0x00000000u);

  Image masked;
  // The mask names a colour to cut out: the opaque red pixel equals 0xFFFF0000 and turns into 0,
  // while the blue one stays as it was.
  ASSERT_TRUE(DecodeImage(png.data(), png.size(), &masked, true, 0xFFFF0000));
  EXPECT_EQ(masked.pixels[0], 0u);
  EXPECT_EQ(masked.pixels[2], 0xFF0000FFu);

  Image bad;
  EXPECT_FALSE(DecodeImage("garbage", 7, &bad));
  // A header can claim any size: 20000 x 20000 pixels (1.6 GB of BGRA) are refused
  // before the decoder allocates for them.
  const char hugeGif[] = "GIF89a\x20\x4e\x20\x4e\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                         ",\x00\x00\x00\x00\x20\x4e\x20\x4e\x00\x02\x02\x44\x01\x00;";
  // The data contains zero bytes, so its length comes from sizeof, less the terminator the
  // compiler adds. Width and height are little endian: 20 4e is 0x4E20, or 20000.
  EXPECT_FALSE(DecodeImage(hugeGif, sizeof hugeGif - 1, &bad));
}

// Two loads are expected from four calls: one for the first spelling of a.png and one for the
// first request of missing.png. The masked request follows the count and is not part of it.
TEST(ImageCache, LoadsOnceAndRemembersMisses) {
  const std::string png = EncodePng(1, 1, {1, 2, 3, 255});
  int loads = 0;
  ImageCache cache([&](const std::wstring& name, std::string* bytes) {
    ++loads;
    // The loader accepts one exact spelling, so the later request in other case and slashes can
    // succeed only if the cache recognises the entry.
    if (name != L"res\\a.png") return false;
    *bytes = png;
    return true;
  });
  const Image* a = cache.Get(L"res\\a.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.Get(L"RES/A.PNG"), a);  // same entry whatever the spelling
  EXPECT_EQ(cache.Get(L"missing.png"), nullptr);
  EXPECT_EQ(cache.Get(L"missing.png"), nullptr);
  EXPECT_EQ(loads, 2);
  EXPECT_NE(cache.Get(L"res\\a.png", true, 0xFF010203), a);  // a masked copy is its own entry
}

// Released images go, with every mask they were decoded with, and the next Get decodes
// them again; a period's release keeps exactly what was asked for since its mark.
TEST(ImageCache, ReleasesAndDecodesAgain) {
  const std::string png = EncodePng(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
  std::vector<std::wstring> loads;
  ImageCache cache([&](const std::wstring& name, std::string* bytes) {
    // Names are logged, not just counted, so the test can tell which image was decoded again.
    // Every name but missing.png gets the same bytes, which leaves the name and the mask as the
    // only difference between entries.
    loads.push_back(name);
    if (name == L"missing.png") return false;
    *bytes = png;
    return true;
  });
  EXPECT_EQ(cache.DecodedCount(), 0u);  // nothing is decoded before it is asked for
  ASSERT_NE(cache.Get(L"a.png"), nullptr);
  ASSERT_NE(cache.Get(L"a.png", true, 0xFF010203), nullptr);
  ASSERT_NE(cache.Get(L"a.png2"), nullptr);  // a longer name with the same start
  ASSERT_NE(cache.Get(L"b.png"), nullptr);
  EXPECT_EQ(cache.Get(L"missing.png"), nullptr);
  // The plain and masked a.png, a.png2 and b.png make four; the miss is not counted. Each holds 2
  // pixels of 4 bytes, so the total is 4 * 2 * 4 = 32 bytes.
  EXPECT_EQ(cache.DecodedCount(), 4u);
  EXPECT_EQ(cache.DecodedBytes(), 4u * 2 * sizeof(uint32_t));

  cache.Release(L"A.PNG");
  EXPECT_FALSE(cache.IsDecoded(L"a.png"));
  EXPECT_FALSE(cache.IsDecoded(L"a.png", true, 0xFF010203));
  EXPECT_TRUE(cache.IsDecoded(L"a.png2"));
  EXPECT_TRUE(cache.IsDecoded(L"b.png"));
  loads.clear();
  // The unmasked image alone is brought back. The masked copy stays released, which is why the
  // release further down counts two images and not three.
  const Image* again = cache.Get(L"a.png");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width, 2);
  EXPECT_EQ(loads, std::vector<std::wstring>{L"a.png"});

  // A period: what was got since the mark stays, the rest goes; misses stay misses.
  const uint64_t mark = cache.Mark();
  // b.png was decoded before the mark and is not decoded again here, so being asked for must be
  // enough to keep it.
  cache.Get(L"b.png");
  EXPECT_EQ(cache.ReleaseUnusedSince(mark), 2u);  // a.png and a.png2
  EXPECT_TRUE(cache.IsDecoded(L"b.png"));
  EXPECT_FALSE(cache.IsDecoded(L"a.png"));
  EXPECT_FALSE(cache.IsDecoded(L"a.png2"));
  loads.clear();
  EXPECT_EQ(cache.Get(L"missing.png"), nullptr);
  EXPECT_TRUE(loads.empty());
  EXPECT_EQ(cache.DecodedCount(), 1u);
}

}  // namespace
}  // namespace zvui
