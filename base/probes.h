// Stateless system probes: connectivity, Windows version naming, 64-bit test, free
// disk space and GUID text. None fails loudly: a missing service or entry point gives
// the neutral answer and, where stated, a log line.
#pragma once

#include <cstdint>
#include <string>

namespace Utils {

// Network state: bits 0-15 the system's connectivity flags (0 when the service could
// not be asked), bits 16 and up a verdict. COM must be initialised on the caller.
constexpr int kNetVerdictOk = 0;
constexpr int kNetVerdictNoConnectivity = 1;
constexpr int kNetVerdictNoInternet = 2;
int CheckNetwork();
inline int NetworkVerdict(int state) { return state >> 16; }

void GetOsVersion(std::wstring& productName, std::wstring& versionWord);
// The kernel's version numbers (RtlGetNtVersionNumbers; the build number cut to its low
// 16 bits); false when ntdll or the entry cannot be had.
bool GetNtVersionNumbers(unsigned& major, unsigned& minor, unsigned& build);
// The system metric SM_SERVERR2 is non-zero.
bool IsServerR2();
// The version word for the numbers the system reports ("7", "10", "XP", "11.0.22000").
// serverR2 stands for a non-zero SM_SERVERR2 and matters for 5.2 only.
std::wstring VersionWordFor(unsigned major, unsigned minor, unsigned build, bool serverR2);

void IsWow64(int& isWow64);
// The pieces of the 64-bit tests: whether IsWow64Process exists, and its answer when it
// does and succeeds; and whether the native processor is x64 or Itanium.
enum class Wow64Query { Missing, Failed, Answered };
Wow64Query QueryWow64(bool& answer);
bool NativeProcessorIs64Bit();

class HardDiskManager {
 public:
  virtual ~HardDiskManager() = default;
  // Fills the three fields for a directory or drive ("C:"); false (fields unchanged)
  // and a log line with the system's error code when the query fails.
  bool CheckFreeSpace(const std::wstring& directory);

  uint64_t m_FreeBytesAvailable = 0;
  uint64_t m_TotalBytes = 0;
  uint64_t m_TotalFreeBytes = 0;
};

struct GuidFields {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
// 32 hexadecimal digits, no separators; upper case except the third group.
std::wstring FormatGuid(const GuidFields& guid);
std::wstring CreateGuidString();

}  // namespace Utils
