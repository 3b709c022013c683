#include "download/failure_report.h"

#include <windows.h>
#include <objbase.h>

#include "base/probes.h"
#include "net/proxy.h"
#include "base/system.h"
#include "base/text.h"
#include "report/report.h"

namespace {

// The network probe asks a COM service; the UI thread may or may not have COM yet.
int NetworkState() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int state = Utils::CheckNetwork();
  if (SUCCEEDED(hr)) CoUninitialize();
  return state;
}

}  // namespace

std::wstring DiagnoseDownloadFailure(double value, const std::wstring& text, const std::wstring& savePath) {
  const int network = NetworkState();
  // Only a path on a drive is probed: anything else would land relative to the root or
  // the current folder of the process.
  const bool onDrive = savePath.size() >= 3 && savePath[1] == L':' && savePath[2] == L'\\';
  const bool writable = onDrive && Utils::IsWritablePath(savePath);
  double gigabytes = 0.0;
  Utils::HardDiskManager disk;
  if (onDrive && disk.CheckFreeSpace(savePath.substr(0, 2))) gigabytes = Gigabytes(disk.m_FreeBytesAvailable);
  return FormatDownloadFailure(value, text, gigabytes, writable, network,
                               Utils::Utf8ToWide(Utils::LastProxyRefusal()));
}

void ReportDownloadFailure(double value, const std::wstring& text, const std::wstring& savePath,
                           const std::wstring& abLabel) {
  ReportTask(kDownloadFailureTask, 0.0f, DiagnoseDownloadFailure(value, text, savePath), {{L"AB", abLabel}});
}
