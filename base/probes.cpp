/*
 * Turns version numbers and GUID fields into text, working from the arguments alone.
 */
#include "probes.h"

#include <cwchar>

namespace Utils {

// The build number is used only for major versions without a case of their own: 11, 0, 22000 gives
// "11.0.22000", while 6, 4 gives "8.1+" whatever the build.
std::wstring VersionWordFor(unsigned major, unsigned minor, unsigned build, bool serverR2) {
  switch (major) {
    case 0: case 1: case 2: case 3: case 4:
      return L"XP-";
    case 5:
      if (minor == 0) return L"2K";
      if (minor == 1) return L"XP";
      if (minor == 2) return serverR2 ? L"Server 2003 R2" : L"Server 2003";
      return L"XP+";
    case 6:
      if (minor == 0) return L"Vista";
      if (minor == 1) return L"7";
      if (minor == 2) return L"8";
      if (minor == 3) return L"8.1";
      return L"8.1+";
    case 10:
      return minor == 0 ? L"10" : L"10+";
    default:
      return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build & 0xFFFF);
  }
}

std::wstring FormatGuid(const GuidFields& g) {
  // The 32 digits and the terminator take 33 of the 40 characters.
  wchar_t text[40];
  swprintf(text, 40, L"%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X",
           static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
           g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

}  // namespace Utils
