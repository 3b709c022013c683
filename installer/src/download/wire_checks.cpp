#include "download/wire_checks.h"

#include "base/log.h"
#include "base/probes.h"

#include <cstdlib>

namespace {

// Reads a decimal number of at most 18 digits at text[pos], skipping blanks before it.
bool ReadNumber(const std::string& text, size_t& pos, int64_t& number) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  size_t digits = 0;
  number = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 18) {
    number = number * 10 + (text[pos++] - '0');
    ++digits;
  }
  return digits > 0 && (pos >= text.size() || text[pos] < '0' || text[pos] > '9');
}

bool Expect(const std::string& text, size_t& pos, char c) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

bool ContentRangeIs(const std::string& value, int64_t first, int64_t last, int64_t total) {
  size_t pos = 0;
  while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
  if (value.compare(pos, 5, "bytes") != 0) return false;
  pos += 5;
  int64_t a = 0, b = 0, size = 0;
  if (!ReadNumber(value, pos, a) || !Expect(value, pos, '-') || !ReadNumber(value, pos, b) || !Expect(value, pos, '/'))
    return false;
  if (Expect(value, pos, '*')) {
    size = total;
  } else if (!ReadNumber(value, pos, size)) {
    return false;
  }
  while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t' || value[pos] == '\r' || value[pos] == '\n')) ++pos;
  return pos == value.size() && a == first && b == last && size == total;
}

uint64_t BytesNeeded(int64_t size, int64_t held, int64_t joinBytes) {
  if (size <= 0) return 0;
  if (held < 0) held = 0;
  if (held > size) held = size;
  if (joinBytes < 0) joinBytes = 0;
  return static_cast<uint64_t>(size - held) + static_cast<uint64_t>(joinBytes);
}

bool PackageFits(const std::wstring& savePath, int64_t size, int64_t held, int64_t joinBytes) {
  const size_t slash = savePath.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : savePath.substr(0, slash + 1);
  Utils::HardDiskManager disk;
  if (!disk.CheckFreeSpace(folder)) return true;
  const uint64_t needed = BytesNeeded(size, held, joinBytes);
  if (needed <= disk.m_FreeBytesAvailable) return true;
  ZV_LOG(L"the package of %lld bytes needs %llu bytes, the folder's disk has %llu free\r\n",
         static_cast<long long>(size), static_cast<unsigned long long>(needed),
         static_cast<unsigned long long>(disk.m_FreeBytesAvailable));
  return false;
}
