// Diagnoses of failed downloads and installations for the analytics service: on
// DL_CODE_FAIL the error together with the free space and writability of the download
// folder and the network state; on DL_CODE_MESSAGE and on the package's failure the
// message with its code. Each report is one task report ("下载失败原因" or
// "安装失败原因") whose reason is the diagnosis. UI thread.
#pragma once

#include <cstdint>
#include <string>

constexpr const wchar_t* kDownloadFailureTask = L"下载失败原因";
constexpr const wchar_t* kInstallFailureTask = L"安装失败原因";

// Texts are cut to 199 characters, as a buffer of 200 holds them.
constexpr size_t kFailureTextMax = 199;

// "1.code=%ld；2.msg=%s；3.缓存磁盘容量=%.2fG；4.缓存读写权限=%s；5.服务器连接状态code=%d"
// with the value truncated to an integer, the text, the free gigabytes, "可读" or
// "无权限", and the network state; when a proxy refused (proxyRefusal not empty,
// "proxy 127.0.0.1:8888 answered 407"), "；6.代理=" and that refusal follow.
std::wstring FormatDownloadFailure(double value, const std::wstring& text, double freeGigabytes, bool writable,
                                   int networkState, const std::wstring& proxyRefusal = std::wstring());
// ":1.code=%ld；2.msg=%s".
std::wstring FormatFailureMessage(double value, const std::wstring& text);
// Bytes as gigabytes of 2^30 bytes.
double Gigabytes(uint64_t bytes);

// Reports "安装失败原因" (isDownload false) or "下载失败原因" with FormatFailureMessage.
void ReportFailureMessage(double value, const std::wstring& text, bool isDownload, const std::wstring& abLabel);

// --- Windows build only -------------------------------------------------------------

// The diagnosis of a DL_CODE_FAIL of the package saved at savePath, with the real probes
// of the path (Utils::IsWritablePath), its drive and the network, and the last proxy
// refusal (Utils::LastProxyRefusal). Only a full path on a
// drive ("X:\\...") is probed for writability and free space; every probe tolerates failure.
std::wstring DiagnoseDownloadFailure(double value, const std::wstring& text, const std::wstring& savePath);
// Reports DiagnoseDownloadFailure as "下载失败原因"; the report is made in every case.
void ReportDownloadFailure(double value, const std::wstring& text, const std::wstring& savePath,
                           const std::wstring& abLabel);
