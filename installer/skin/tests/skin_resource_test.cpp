// The skin archive linked in through zv_skin_resource is present in the executable as
// resource "ZIPRES" 147, language 2052 only, byte for byte the packed archive, and
// survives beside the resources of another object file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so the caller has
// to check for emptiness before comparing.
std::vector<unsigned char> ReadFile(const wchar_t* path) {
  std::vector<unsigned char> data;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Windows calls this once per language of the resource, and returning TRUE keeps the enumeration
// going. Stopping at the first language would hide an extra one from the size check.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(lang);
  return TRUE;
}

const WORD kChineseSimplified = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

TEST(SkinResource, IsTheArchiveInChineseSimplifiedOnly) {
  // The macro puts the sublanguage above the low ten bits: (2 << 10) | 4 = 2052.
  EXPECT_EQ(kChineseSimplified, 2052);
  std::vector<WORD> langs;
  EnumResourceLanguagesW(nullptr, L"ZIPRES", MAKEINTRESOURCEW(147), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&langs));
  // A fatal check, because the next line reads element 0.
  ASSERT_EQ(langs.size(), 1u);
  EXPECT_EQ(langs[0], kChineseSimplified);

  HRSRC res = FindResourceExW(nullptr, L"ZIPRES", MAKEINTRESOURCEW(147), kChineseSimplified);
  ASSERT_NE(res, nullptr) << GetLastError();
  const DWORD size = SizeofResource(nullptr, res);
  HGLOBAL handle = LoadResource(nullptr, res);
  ASSERT_NE(handle, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(handle));
  ASSERT_NE(bytes, nullptr);

  const unsigned char signature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  // The size is checked first so that the comparison cannot read past the end of the resource.
  ASSERT_GE(size, sizeof signature);
  EXPECT_EQ(std::memcmp(bytes, signature, sizeof signature), 0);

  const std::vector<unsigned char> file = ReadFile(ZV_SKIN_ARCHIVE_PATH);
  ASSERT_FALSE(file.empty()) << "cannot read the packed archive";
  // Equal sizes let one length bound both buffers in the comparison below.
  ASSERT_EQ(size, file.size());
  EXPECT_EQ(std::memcmp(bytes, file.data(), size), 0);
}

TEST(SkinResource, OtherResourcesOfTheProgramStayBesideIt) {
  wchar_t text[64] = {};
  // LoadStringW returns the number of characters copied, and 0 when the string is not in the
  // executable.
  ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), 501, text, 64), 0);
  EXPECT_EQ(std::wstring(text), L"second resource");
  EXPECT_NE(FindResourceExW(nullptr, L"ZIPRES", MAKEINTRESOURCEW(147), kChineseSimplified), nullptr);
}

}  // namespace
