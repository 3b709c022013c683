// What the skin costs in memory and time: opening the skin archive (its solid block is
// unpacked whole, which is also what reading any one member on demand would cost), the
// bytes it keeps, and the decode of every frame of the progress animation as the
// player decodes them one by one. Prints one line per figure.
// Usage: zv-skin-bench <skin.7z> [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/image.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string ReadFile(const char* path) {
  std::string bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zv-skin-bench <skin.7z> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string packed = ReadFile(argv[1]);
  std::vector<double> opens;
  zvui::ResourceArchive archive;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!archive.Open(packed.data(), packed.size())) {
      std::fprintf(stderr, "not a skin archive: %s\n", argv[1]);
      return 1;
    }
    opens.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  size_t unpacked = 0, pngBytes = 0, pixels = 0;
  for (const std::wstring& name : archive.Names()) {
    const std::string* bytes = archive.Find(name);
    unpacked += bytes->size();
    zvui::Image image;
    if (zvui::DecodeImage(bytes->data(), bytes->size(), &image)) {
      pngBytes += bytes->size();
      pixels += image.pixels.size();
    }
  }
  std::printf("archive: %zu bytes packed, %zu members, %zu bytes unpacked (%zu of images)\n", packed.size(),
              archive.Count(), unpacked, pngBytes);
  std::printf("archive open (whole block unpacked; also the cost of one member read on demand): "
              "median %.2f ms, worst %.2f ms over %d\n",
              Median(opens), *std::max_element(opens.begin(), opens.end()), rounds);
  std::printf("all images decoded: %zu bytes of premultiplied BGRA\n", pixels * 4);

  // The progress animation as its player decodes it: one frame at a time, twice round.
  std::vector<double> frames;
  size_t frameBytes = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 1000; ++i) {  // the shipped animation has no frame 000
      wchar_t name[64];
      std::swprintf(name, 64, L"res\\mainWnd\\progressAnimate\\%03d.png", i);
      const std::string* bytes = archive.Find(name);
      if (!bytes && i > 0) break;
      if (!bytes) continue;
      if (pass == 0) frameBytes += bytes->size();
      const auto start = std::chrono::steady_clock::now();
      std::string copy = *bytes;  // as the window's loader hands it over
      zvui::Image image;
      if (!zvui::DecodeImage(copy.data(), copy.size(), &image)) return 1;
      frames.push_back(Ms(std::chrono::steady_clock::now() - start));
    }
  }
  std::printf("progress frames: %zu decodes of %zu PNG bytes in all, decode median %.2f ms, worst %.2f ms\n",
              frames.size(), frameBytes, Median(frames),
              frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
  return 0;
}
