#include "failure_report.h"

#include "base/probes.h"
#include "base/system.h"

#include <cwchar>

std::wstring DownloadFailureText(const DownloadFailureFacts& facts) {
  wchar_t text[200];
  const int n = std::swprintf(text, 200, L"1.code=%ld；2.msg=%ls；3.缓存磁盘容量=%.2fG；4.缓存读写权限=%ls；5.服务器连接状态code=%d",
                              facts.code, facts.message.c_str(), facts.freeGigabytes,
                              facts.writable ? L"可读" : L"无权限", facts.networkState);
  // A text that does not fit is cut at the buffer, as the fixed buffer of the window cuts it.
  if (n < 0) text[199] = L'\0';
  return text;
}

DownloadFailureFacts GatherDownloadFailureFacts(double value, const std::wstring& text,
                                                const std::wstring& packagePath) {
  DownloadFailureFacts facts;
  facts.code = static_cast<long>(value);
  facts.message = text;
  facts.networkState = Utils::CheckNetwork();
  facts.writable = Utils::IsWritablePath(packagePath);
  Utils::HardDiskManager disk;
  if (disk.CheckFreeSpace(Utils::PathDrive(packagePath)))
    facts.freeGigabytes = static_cast<double>(disk.m_FreeBytesAvailable) / 1073741824.0;
  return facts;
}
