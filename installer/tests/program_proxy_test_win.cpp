// installer.exe applies its proxy settings before analytics starts: the final flush's
// post reaches the collector through the proxy that the command line names (over the
// one the settings file names), with the credentials of the command line. The proxies
// are real ones on loopback (tools/proxy/proxy-world.sh).
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "collector/collector.h"
#include "download/tests/proxy_test_support.h"
#include "program_support_win.h"
#include "test_support.h"

namespace {

using programtest::ProgramPath;
using programtest::WaitForMainWindow;

TEST(ProgramProxy, CommandLineProxyAndCredentialsCarryTheReports) {
  const std::string auth = proxytest::Env("ZV_PROXY_AUTH");
  ASSERT_FALSE(auth.empty()) << "run through tools/proxy/proxy-world.sh";
  collector::LoopbackCollector service;
  ASSERT_TRUE(service.Start());
  zvtest::TempDir dir(L"zv-program-proxy");
  const std::wstring program = dir.file(L"installer.exe");
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), program.c_str(), FALSE));
  // The file names the dead proxy: the command line wins over it.
  dir.write(L"KorvelInstallerConfig.ini", "[Install]\r\nIsCheckNet=false\r\nAnalyticsUrl=" + service.PostUrl() +
                                              "\r\nProxy=" + proxytest::Env("ZV_PROXY_DEAD") + "\r\n");

  std::wstring line = L"\"" + program + L"\" -proxy=" + Utils::Utf8ToWide(auth) + L" -proxyuser=" +
                      Utils::Utf8ToWide(proxytest::Env("ZV_PROXY_AUTH_USER")) + L" -proxypassword=" +
                      Utils::Utf8ToWide(proxytest::Env("ZV_PROXY_AUTH_PASSWORD"));
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HWND wnd = WaitForMainWindow(pi.dwProcessId, 20000);
  EXPECT_NE(wnd, nullptr);
  if (wnd) {
    PostMessageW(wnd, WM_USER + 200, 0, 0);  // "the downloader started": one report
    PostMessageW(wnd, WM_CLOSE, 0, 0);
  }
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  else TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);

  EXPECT_GE(proxytest::CountRequests(proxytest::Requests("ZV_PROXY_AUTH_LOG"), "POST " + service.PostUrl()), 1u);
  size_t started = 0;
  for (const collector::StoredRecord& record : service.collector().Store().All())
    if (record.json.find(u8"\"下载器启动\"") != std::string::npos) ++started;
  EXPECT_EQ(started, 1u);
  service.Stop();
}

}  // namespace
