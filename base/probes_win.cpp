/*
 * Answers the system probes through Win32 and COM calls and reports failure through return values,
 * not exceptions of its own. The version and WOW64 entry points are looked up at run time, so
 * their absence is an ordinary result. GetOsVersion feeds the numbers from GetNtVersionNumbers and
 * IsServerR2 into VersionWordFor, and IsWow64 falls back from QueryWow64 to
 * NativeProcessorIs64Bit. The free functions share no state; HardDiskManager keeps its last
 * successful result in its fields.
 */
#include "probes.h"

#include "log.h"

#include <windows.h>
#include <netlistmgr.h>
#include <objbase.h>

namespace Utils {

int CheckNetwork() {
  INetworkListManager* manager = nullptr;
  // Returning 0 here reads as kNetVerdictOk in NetworkVerdict, so a service that cannot be asked
  // does not count as being offline.
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                              IID_INetworkListManager, reinterpret_cast<void**>(&manager))) ||
      !manager)
    return 0;
  NLM_CONNECTIVITY flags = NLM_CONNECTIVITY_DISCONNECTED;
  int verdict = kNetVerdictOk;
  if (FAILED(manager->GetConnectivity(&flags))) flags = NLM_CONNECTIVITY_DISCONNECTED;
  if (flags == 0) {
    ZV_LOG(L"GetConnectivity %d", static_cast<int>(flags));
    verdict = kNetVerdictNoConnectivity;
  } else {
    VARIANT_BOOL connected = VARIANT_FALSE;
    // get_IsConnectedToInternet; mingw-w64 spells the property getter without "get_".
    manager->IsConnectedToInternet(&connected);
    // connected starts as VARIANT_FALSE, so a call that fails without setting it ends in this
    // verdict too.
    if (connected == VARIANT_FALSE) {
      ZV_LOG(L"get_IsConnectedToInternet:%d", static_cast<int>(connected));
      verdict = kNetVerdictNoInternet;
    }
  }
  manager->Release();
  CoFreeUnusedLibraries();
  // Flags 0x40 with verdict 2 give 0x20040; NetworkVerdict shifts that back to 2.
  return (static_cast<int>(flags) & 0xFFFF) | (verdict << 16);
}

bool GetNtVersionNumbers(unsigned& major, unsigned& minor, unsigned& build) {
  HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
  if (!ntdll) return false;
  using GetNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  auto getNumbers = reinterpret_cast<GetNumbers>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
  DWORD ma = 0, mi = 0, bu = 0;
  if (getNumbers) getNumbers(&ma, &mi, &bu);
  FreeLibrary(ntdll);
  // After FreeLibrary the pointer may only be compared with null, not called. The outputs are
  // still untouched here, and GetOsVersion relies on that to keep its zeros.
  if (!getNumbers) return false;
  major = ma;
  minor = mi;
  build = bu & 0xFFFF;
  return true;
}

bool IsServerR2() { return GetSystemMetrics(SM_SERVERR2) != 0; }

void GetOsVersion(std::wstring& productName, std::wstring& versionWord) {
  productName = L"Windows";
  // Without ntdll or its entry the numbers stay 0, which reads as "XP-".
  unsigned major = 0, minor = 0, build = 0;
  GetNtVersionNumbers(major, minor, build);
  // The metric is read for 5.2 alone, the one version whose word depends on it.
  const bool serverR2 = major == 5 && minor == 2 && IsServerR2();
  versionWord = VersionWordFor(major, minor, build, serverR2);
}

Wow64Query QueryWow64(bool& answer) {
  answer = false;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // GetModuleHandleW takes no reference on kernel32, so there is nothing to free afterwards.
  auto fn = reinterpret_cast<IsWow64Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
  if (!fn) return Wow64Query::Missing;
  BOOL result = FALSE;
  if (!fn(GetCurrentProcess(), &result)) return Wow64Query::Failed;
  answer = result != FALSE;
  return Wow64Query::Answered;
}

bool NativeProcessorIs64Bit() {
  SYSTEM_INFO info;
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

void IsWow64(int& isWow64) {
  bool answer = false;
  switch (QueryWow64(answer)) {
    case Wow64Query::Missing: isWow64 = FALSE; break;
    case Wow64Query::Answered: isWow64 = answer; break;
    // With no answer about this process, the native processor decides: x64 or Itanium gives 1.
    case Wow64Query::Failed: isWow64 = NativeProcessorIs64Bit(); break;
  }
}

bool HardDiskManager::CheckFreeSpace(const std::wstring& directory) {
  ULARGE_INTEGER available, total, totalFree;
  if (GetDiskFreeSpaceExW(directory.c_str(), &available, &total, &totalFree)) {
    m_FreeBytesAvailable = available.QuadPart;
    m_TotalBytes = total.QuadPart;
    m_TotalFreeBytes = totalFree.QuadPart;
    return true;
  }
  // The error code belongs to the last failed call, so no other system call may come between the
  // query and this line.
  ZV_LOG(L"HardDiskManager::CheckFreeSpace FAIL code=%ld\r\n", static_cast<long>(GetLastError()));
  return false;
}

std::wstring CreateGuidString() {
  GUID guid;
  // An empty string marks failure; a successful result has 32 digits.
  if (FAILED(CoCreateGuid(&guid))) return {};
  GuidFields fields{guid.Data1, guid.Data2, guid.Data3, {}};
  for (int i = 0; i < 8; ++i) fields.data4[i] = guid.Data4[i];
  return FormatGuid(fields);
}

}  // namespace Utils
