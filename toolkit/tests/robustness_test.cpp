// Damaged inputs must be refused or survived, never crash: layouts, image attributes
// and archives with bytes changed at fixed pseudo-random places (the sanitizers of the
// native build watch every run).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "skin_files.h"
#include "test_host.h"
#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/controls.h"
#include "toolkit/markup/markup_loader.h"

namespace zvui {
namespace {

// Applies up to the given number of edits, each replacing one byte, erasing 1 to 8 or inserting a
// copy of up to 16 from elsewhere in the text. The caller's generator has a fixed seed, so a
// failing round can be repeated.
std::string Mutate(std::string text, std::mt19937& rng, int changes) {
  if (text.empty()) return text;
  // The NUL inside the literal is part of the choice; sizeof minus 1 drops only the terminator.
  // The byte 0xFF never occurs in valid UTF-8.
  const char alphabet[] = "<>/=\"' #,0123456789-xX&;\\\0\xFF";
  for (int i = 0; i < changes; ++i) {
    const size_t at = rng() % text.size();
    switch (rng() % 3) {
      case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
      case 1: text.erase(at, 1 + rng() % 8); break;
      default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 16)); break;
    }
    // An erase can remove the last byte, and the next pass would then take a remainder by zero.
    if (text.empty()) break;
  }
  return text;
}

TEST(Robustness, DamagedLayoutsLoadOrFailCleanly) {
  const std::string layout = zvtest::ReadSkinLayout("mainWnd.xml");
  ASSERT_FALSE(layout.empty());
  std::mt19937 rng(20240601);
  int loaded = 0;
  for (int round = 0; round < 300; ++round) {
    // Damage grows from 1 to 12 edits and starts over, so lightly damaged layouts, the likeliest
    // to load, keep coming up.
    const std::string damaged = Mutate(layout, rng, 1 + round % 12);
    zvtest::RecordingHost host;
    ControlManager manager;
    manager.SetHost(&host);
    std::wstring error;
    auto root = LoadMarkup(damaged, manager, nullptr, &error);
    if (root) {
      ++loaded;
      manager.SetClientSize(Size{600, 400});
      manager.AttachRoot(std::move(root));
      zvtest::RecordingCanvas canvas;
      manager.Paint(canvas, Rect(0, 0, 600, 400));
      manager.OnMouseMove(Point{300, 250}, 1);
      manager.OnButtonDown(Point{300, 250}, 2);
      manager.OnButtonUp(Point{300, 250}, 3);
    } else {
      EXPECT_FALSE(error.empty());
    }
    manager.SetHost(nullptr);
  }
  EXPECT_GT(loaded, 0);  // some damage leaves a loadable layout; those were exercised
}

TEST(Robustness, ImageAttributesOfAnyShapeParse) {
  std::mt19937 rng(7);
  const std::string seed = "file='res\\mainWnd\\installPrg1.png' corner='5,5,5,5' mask='#FF0000' fade='255' "
                           "hole='false' xtiled='false' ytiled='false' dest='0,1,87,17' source='0,0,87,16'";
  for (int round = 0; round < 2000; ++round) {
    const std::string damaged = Mutate(seed, rng, 1 + round % 20);
    ImageAttr attr;
    // Bytes are widened one by one without decoding. A successful parse must still yield a file
    // name.
    if (ParseImageAttr(std::wstring(damaged.begin(), damaged.end()), &attr)) {
      EXPECT_FALSE(attr.file.empty());
    }
  }
}

TEST(Robustness, DamagedArchivesAreRefusedOrReadWhole) {
  std::ifstream in(std::string(ZV_SKIN_ARCHIVE_FILE), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  std::mt19937 rng(99);
  for (int round = 0; round < 12; ++round) {
    std::string damaged = bytes;
    // The header and the end (where the archive's index lies) are the fragile parts.
    const size_t at = round % 3 == 0 ? rng() % 32 : damaged.size() - 1 - rng() % 2048;
    // The XOR value lies between 1 and 255, never 0, so the chosen byte really changes.
    damaged[at] = static_cast<char>(damaged[at] ^ (1 + rng() % 255));
    ResourceArchive archive;
    if (archive.Open(damaged.data(), damaged.size())) {
      // Opening is all or nothing: the full 263 entries, or a refusal that leaves none.
      EXPECT_EQ(archive.Count(), 263u);
    } else {
      EXPECT_EQ(archive.Count(), 0u);
    }
  }
}

}  // namespace
}  // namespace zvui
