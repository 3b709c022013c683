/*
 * Unpacks a 7z archive from memory into a map keyed by normalised name. Open wraps the caller's
 * bytes in a MemoryStream, which the 7z reader drives through MemoryRead and MemorySeek behind a
 * look-ahead buffer, and then extracts the files one by one. OpenFile loads a file into memory and
 * hands it to Open. Find normalises its argument the same way the keys were made, so both sides
 * must keep using NormalizeName.
 */
#include "toolkit/archive/resource_archive.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/text.h"

extern "C" {
#include "7z.h"
#include "7zAlloc.h"
#include "7zCrc.h"
}

namespace zvui {

namespace {

// A seekable input stream over bytes in memory, as the 7z reader wants one.
struct MemoryStream {
  // Must stay the first member: the callbacks cast the ISeekInStream pointer straight back to
  // MemoryStream.
  ISeekInStream vt;
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// A request past the end is shortened, and at the end it yields zero bytes with SZ_OK. The
// subtraction cannot wrap because MemorySeek keeps pos within size.
SRes MemoryRead(ISeekInStreamPtr p, void* buf, size_t* size) {
  auto* s = reinterpret_cast<MemoryStream*>(const_cast<ISeekInStream*>(p));
  size_t n = *size;
  if (n > s->size - s->pos) n = s->size - s->pos;
  if (n) std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  *size = n;
  return SZ_OK;
}

SRes MemorySeek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin) {
  auto* s = reinterpret_cast<MemoryStream*>(const_cast<ISeekInStream*>(p));
  Int64 base = origin == SZ_SEEK_SET ? 0 : origin == SZ_SEEK_CUR ? static_cast<Int64>(s->pos)
                                                                 : static_cast<Int64>(s->size);
  Int64 target = base + *pos;
  if (target < 0 || target > static_cast<Int64>(s->size)) return SZ_ERROR_PARAM;
  s->pos = static_cast<size_t>(target);
  *pos = target;
  return SZ_OK;
}

std::wstring FromUtf16(const UInt16* name) {
  std::wstring out;
  for (size_t i = 0; name[i]; ++i) {
    uint32_t c = name[i];
    // Where wchar_t has 32 bits, a surrogate pair is joined into one character: D83D DE00 becomes
    // 0x10000 + 0xF400 + 0x200 = 0x1F600. With 16-bit wchar_t the units are copied as they are.
    if (sizeof(wchar_t) == 4 && c >= 0xD800 && c < 0xDC00 && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace

std::wstring ResourceArchive::NormalizeName(const std::wstring& name) {
  std::wstring out = name;
  for (auto& c : out) {
    if (c == L'\\') c = L'/';
    else if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

// The data is needed only during the call, since each entry is copied out.
bool ResourceArchive::Open(const void* data, size_t size) {
  m_Open = false;
  m_Names.clear();
  m_Entries.clear();
  if (!data || size == 0) return false;

  static std::once_flag crcOnce;
  std::call_once(crcOnce, [] { CrcGenerateTable(); });

  ISzAlloc allocMain = {SzAlloc, SzFree};
  ISzAlloc allocTemp = {SzAllocTemp, SzFreeTemp};

  MemoryStream stream;
  stream.vt.Read = MemoryRead;
  stream.vt.Seek = MemorySeek;
  stream.data = static_cast<const unsigned char*>(data);
  stream.size = size;
  stream.pos = 0;

  CLookToRead2 look;
  LookToRead2_CreateVTable(&look, False);
  std::vector<Byte> lookBuf(1 << 16);
  look.buf = lookBuf.data();
  look.bufSize = lookBuf.size();
  look.realStream = &stream.vt;
  LookToRead2_INIT(&look);

  CSzArEx db;
  SzArEx_Init(&db);
  SRes res = SzArEx_Open(&db, &look.vt, &allocMain, &allocTemp);
  if (res != SZ_OK) {
    SzArEx_Free(&db, &allocMain);
    return false;
  }

  // These three carry state between SzArEx_Extract calls. The buffer holds the last decoded block,
  // so files sharing a block are not decoded again; resetting them inside the loop would lose
  // that.
  UInt32 blockIndex = 0xFFFFFFFF;
  Byte* outBuffer = nullptr;
  size_t outBufferSize = 0;
  std::vector<UInt16> nameBuf;
  bool ok = true;
  for (UInt32 i = 0; i < db.NumFiles; ++i) {
    size_t len = SzArEx_GetFileNameUtf16(&db, i, nullptr);
    nameBuf.assign(len + 1, 0);
    SzArEx_GetFileNameUtf16(&db, i, nameBuf.data());
    std::wstring name = FromUtf16(nameBuf.data());
    if (SzArEx_IsDir(&db, i)) continue;
    size_t offset = 0, processed = 0;
    res = SzArEx_Extract(&db, &look.vt, i, &blockIndex, &outBuffer, &outBufferSize, &offset, &processed,
                         &allocMain, &allocTemp);
    if (res != SZ_OK) {
      ok = false;
      break;
    }
    m_Names.push_back(name);
    // The file's bytes start at offset within the decoded block. If two names normalise to the
    // same key, the later file replaces the earlier one here, while m_Names keeps both.
    m_Entries[NormalizeName(name)] =
        processed ? std::string(reinterpret_cast<const char*>(outBuffer) + offset, processed) : std::string();
  }
  // The block buffer came from allocMain and has to be freed through it, after a failed extraction
  // as well.
  ISzAlloc_Free(&allocMain, outBuffer);
  SzArEx_Free(&db, &allocMain);
  if (!ok) {
    m_Names.clear();
    m_Entries.clear();
    return false;
  }
  m_Open = true;
  return true;
}

bool ResourceArchive::OpenFile(const std::wstring& path) {
  m_Open = false;
#ifdef _WIN32
  FILE* f = _wfopen(path.c_str(), L"rb");
#else
  FILE* f = std::fopen(Utils::WideToUtf8(path).c_str(), "rb");
#endif
  if (!f) return false;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return Open(bytes.data(), bytes.size());
}

// The pointer refers to the map's own string and is valid until the entries are cleared, as the
// next Open does.
const std::string* ResourceArchive::Find(const std::wstring& name) const {
  auto it = m_Entries.find(NormalizeName(name));
  return it == m_Entries.end() ? nullptr : &it->second;
}

std::vector<std::wstring> ResourceArchive::Names() const { return m_Names; }

}  // namespace zvui
