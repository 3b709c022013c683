// The skin archive: a 7z archive unpacked into memory. Whatever it holds, an opened
// archive finds each of its own entries by name.
#include "fuzz_support.h"

#include "toolkit/archive/resource_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvui::ResourceArchive archive;
  const bool opened = archive.Open(data, size);
  FUZZ_CHECK(opened == archive.IsOpen());
  if (!opened) {
    FUZZ_CHECK(archive.Count() == 0);
    return 0;
  }
  const auto names = archive.Names();
  FUZZ_CHECK(archive.Count() <= names.size());
  for (const std::wstring& name : names) FUZZ_CHECK(archive.Find(name) != nullptr);
  return 0;
}
