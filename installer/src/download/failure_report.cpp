/*
 * Builds the failure texts from values measured elsewhere and hands the shorter form to
 * ReportTask; both texts share the same code truncation and length limit.
 */
#include "download/failure_report.h"

#include <climits>
#include <cmath>
#include <cwchar>

#include "report/report.h"

namespace {

long TruncatedCode(double value) {
  // Converting NaN or an out-of-range double to long is undefined, so those cases are settled
  // before the cast; 18.9 becomes 18 and -2.7 becomes -2.
  if (std::isnan(value)) return 0;
  // With a 64-bit long, LONG_MAX rounds up to 2^63 as a double, which no longer fits: hence >= and
  // not >.
  if (value >= static_cast<double>(LONG_MAX)) return LONG_MAX;
  if (value <= static_cast<double>(LONG_MIN)) return LONG_MIN;
  return static_cast<long>(value);
}

std::wstring Cut(std::wstring text) {
  if (text.size() > kFailureTextMax) text.resize(kFailureTextMax);
  return text;
}

}  // namespace

double Gigabytes(uint64_t bytes) { return static_cast<double>(bytes) / 1073741824.0; }

std::wstring FormatDownloadFailure(double value, const std::wstring& text, double freeGigabytes, bool writable,
                                   int networkState, const std::wstring& proxyRefusal) {
  wchar_t space[64];
  std::swprintf(space, 64, L"%.2f", freeGigabytes);
  // The limit applies to the finished string, so a long text pushes out the trailing fields first.
  return Cut(L"1.code=" + std::to_wstring(TruncatedCode(value)) + L"；2.msg=" + text + L"；3.缓存磁盘容量=" +
             space + L"G；4.缓存读写权限=" + (writable ? L"可读" : L"无权限") + L"；5.服务器连接状态code=" +
             std::to_wstring(networkState) + (proxyRefusal.empty() ? L"" : L"；6.代理=" + proxyRefusal));
}

std::wstring FormatFailureMessage(double value, const std::wstring& text) {
  return Cut(L":1.code=" + std::to_wstring(TruncatedCode(value)) + L"；2.msg=" + text);
}

void ReportFailureMessage(double value, const std::wstring& text, bool isDownload, const std::wstring& abLabel) {
  ReportTask(isDownload ? kDownloadFailureTask : kInstallFailureTask, 0.0f, FormatFailureMessage(value, text),
             {{L"AB", abLabel}});
}
