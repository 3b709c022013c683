// The native build has no network list service, no Windows version and no WOW64;
// the probes answer as the stated neutral results, and the disk probe is real.
#include "probes.h"

#include "log.h"
#include "text.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace Utils {

int CheckNetwork() { return 0; }  // "service unavailable"

void GetOsVersion(std::wstring& productName, std::wstring& versionWord) {
  utsname name;
  if (uname(&name) != 0) {
    productName = L"unknown";
    versionWord = L"";
    return;
  }
  productName = Utf8ToWide(name.sysname);
  versionWord = Utf8ToWide(name.release);
}

bool GetNtVersionNumbers(unsigned&, unsigned&, unsigned&) { return false; }
bool IsServerR2() { return false; }

void IsWow64(int& isWow64) { isWow64 = 0; }

Wow64Query QueryWow64(bool& answer) {
  answer = false;
  return Wow64Query::Missing;
}

bool NativeProcessorIs64Bit() {
  utsname name;
  return uname(&name) == 0 && std::string(name.machine) == "x86_64";
}

bool HardDiskManager::CheckFreeSpace(const std::wstring& directory) {
  struct statvfs st;
  if (statvfs(WideToUtf8(directory).c_str(), &st) == 0) {
    m_FreeBytesAvailable = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    m_TotalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    m_TotalFreeBytes = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
    return true;
  }
  ZV_LOG(L"HardDiskManager::CheckFreeSpace FAIL code=%ld\r\n", static_cast<long>(errno));
  return false;
}

std::wstring CreateGuidString() {
  GuidFields g{};
  std::ifstream random("/dev/urandom", std::ios::binary);
  if (!random.read(reinterpret_cast<char*>(&g), sizeof g)) return {};
  g.data3 = static_cast<uint16_t>((g.data3 & 0x0FFF) | 0x4000);  // version 4
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return FormatGuid(g);
}

}  // namespace Utils
