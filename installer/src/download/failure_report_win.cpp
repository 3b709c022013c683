#include "download/failure_report.h"

#include <windows.h>
#include <objbase.h>

#include "base/probes.h"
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

bool ProbeWritable(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(path.c_str())) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  DeleteFileW(path.c_str());
  return true;
}

void ReportDownloadFailure(double value, const std::wstring& text, const std::wstring& savePath,
                           const std::wstring& abLabel) {
  const int network = NetworkState();
  // Only a path on a drive is probed: anything else would land relative to the root or
  // the current folder of the process.
  const bool onDrive = savePath.size() >= 3 && savePath[1] == L':' && savePath[2] == L'\\';
  const bool writable = onDrive && ProbeWritable(savePath);
  double gigabytes = 0.0;
  Utils::HardDiskManager disk;
  if (onDrive && disk.CheckFreeSpace(savePath.substr(0, 2))) gigabytes = Gigabytes(disk.m_FreeBytesAvailable);
  ReportTask(kDownloadFailureTask, 0.0f, FormatDownloadFailure(value, text, gigabytes, writable, network),
             {{L"AB", abLabel}});
}
