/*
 * Runs the system URL downloader against a development server on this machine and checks what it
 * reports, how it retries and what it leaves on disk. Start returns while the run goes on, so the
 * tests wait on a Recorder for ending events before they look at results. FastTiming collects the
 * waits between attempts. The result check and the bind callback are also called directly, without
 * any transfer.
 */
#include "download/win_downloader.h"
#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

class WinDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.AddPackage("setup.exe", package);
    ASSERT_TRUE(server.Start());
  }
  std::unique_ptr<CWinDownloader> Make(const std::string& url, const std::wstring& savePath) {
    auto downloader = std::make_unique<CWinDownloader>(recorder.Callback(), Utils::Utf8ToWide(url), savePath);
    downloader->SetTiming(timing.Timing());
    return downloader;
  }

  const std::string package = dltest::Bytes(400000);
  devserver::Server server;
  zvtest::TempDir dir{L"windl"};
  // The downloaders are locals of the test bodies, so they are destroyed before these members,
  // which their callback and timing refer to.
  dltest::Recorder recorder;
  dltest::FastTiming timing;
};

TEST_F(WinDownloaderTest, DownloadsThroughTheRedirect) {
  const std::wstring target = dir.file(L"pkg.exe");
  auto downloader = Make(server.RedirectUrl(), target);
  ASSERT_TRUE(downloader->Start());
  ASSERT_TRUE(recorder.WaitForEnds(1));

  EXPECT_EQ(recorder.Sequence(), "1001 1002 1003");
  auto events = recorder.Events();
  EXPECT_EQ(events.front().value, 1.0);
  EXPECT_EQ(events.back().value, 0.0);
  EXPECT_EQ(events.back().text, L"URLDownloadToFile");
  for (double value : recorder.Progress()) {
    EXPECT_GT(value, 0.0);
    EXPECT_LE(value, 1.0);
  }
  EXPECT_EQ(dltest::ReadFile(target), package);
  // The first attempt succeeded, and waits follow failed attempts only.
  EXPECT_TRUE(timing.Waits().empty());
  // The redirect leads to the package once; a retry would show up as a second request.
  EXPECT_EQ(server.CountRequests("GET", "/pkg/"), 1u);
}

TEST_F(WinDownloaderTest, FailsAfterThreeAttemptsAndStartsAgainAfterwards) {
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    devserver::Faults faults;
    faults.status = status;
    server.SetFaults("setup.exe", faults);
    // Otherwise the 500 pass would also count the four requests of the 404 pass: three failed ones
    // and the healthy one.
    server.ClearRequests();
    // A fresh recorder and fresh waits for each status let the ends and waits below count from
    // zero.
    dltest::Recorder failing;
    dltest::FastTiming waits;
    CWinDownloader downloader(failing.Callback(), Utils::Utf8ToWide(server.PackageUrl("setup.exe")),
                              dir.file(L"fail.exe"));
    downloader.SetTiming(waits.Timing());
    ASSERT_TRUE(downloader.Start());
    ASSERT_TRUE(failing.WaitForEnds(1));

    // The service may report the error page's bytes as progress; the run still fails.
    const std::string sequence = failing.Sequence();
    EXPECT_TRUE(sequence == "1001 1004" || sequence == "1001 1002 1004") << sequence;
    const auto fail = failing.Events().back();
    // HRESULT is signed, so the reported double is negative: 404 gives 0x80190194, which is
    // -2145844844.
    EXPECT_EQ(fail.value, double(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_HTTP, status)));
    EXPECT_EQ(fail.text, L"URLDownloadToFile");
    // Three waits for three attempts: the last failure is followed by a wait too.
    EXPECT_EQ(waits.Waits(), (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(server.CountRequests("GET", "/pkg/"), 3u);

    // The user's new attempt on the same downloader meets a healthy server.
    server.SetFaults("setup.exe", devserver::Faults());
    ASSERT_TRUE(downloader.Start());
    // The recorder keeps counting across runs, so the end of the second run is its second end.
    ASSERT_TRUE(failing.WaitForEnds(2));
    EXPECT_EQ(failing.Events().back().code, DL_CODE_SUCCESS);
    EXPECT_EQ(dltest::ReadFile(dir.file(L"fail.exe")), package);
  }
}

TEST_F(WinDownloaderTest, EmptySavePathIsReportedAndTheRunGoesOn) {
  auto downloader = Make(server.PackageUrl("setup.exe"), L"");
  ASSERT_TRUE(downloader->Start());
  // One Start gives two failure events here: one for the empty path, then the service's own after
  // the attempts are used up.
  ASSERT_TRUE(recorder.WaitForEnds(2));
  auto events = recorder.Events();
  // Guards the access to events[1] below.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1].code, DL_CODE_FAIL);
  EXPECT_EQ(events[1].value, 1.0);
  EXPECT_EQ(events[1].text, L"");
  EXPECT_EQ(events.back().code, DL_CODE_FAIL);
  EXPECT_EQ(events.back().text, L"URLDownloadToFile");
  EXPECT_EQ(timing.Waits().size(), 3u);
}

// An error from the service is passed on as it is. Its success counts only if the status is no
// HTTP error and the file was written; otherwise the status becomes the low 16 bits of an HTTP
// error, such as 404 as 0x194.
TEST(WinDownloaderResult, ServiceSuccessIsCheckedAgainstStatusAndFile) {
  struct Case {
    HRESULT service;
    DWORD status;
    bool written;
    HRESULT expected;
  } cases[] = {
      {S_OK, 200, true, S_OK},
      {S_OK, 0, true, S_OK},  // no HTTP (a file address)
      {S_OK, 404, true, static_cast<HRESULT>(0x80190194)},
      {S_OK, 500, true, static_cast<HRESULT>(0x801901F4)},
      {S_OK, 200, false, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {INET_E_DOWNLOAD_FAILURE, 200, true, INET_E_DOWNLOAD_FAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(CWinDownloader::CheckedResult(c.service, c.status, c.written), c.expected);
  }
}

// Progress is sent as the fraction progress / maximum. Read as signed numbers, the second row
// would give -2147483648 / -1 instead of about 0.5. A maximum of 0 must not be divided by, yet it
// returns S_OK so the transfer goes on, while E_ABORT makes the service stop it.
TEST(WinDownloaderBindCallback, ProgressCallsAndTheOtherSlots) {
  struct Case {
    const char* name;
    ULONG progress, maximum;
    bool cancelled;
    HRESULT result;
    double sent;  // < 0: nothing sent
  } cases[] = {
      {"a quarter", 1, 4, false, S_OK, 0.25},
      {"unsigned 32-bit values", 0x80000000u, 0xFFFFFFFFu, false, S_OK, 2147483648.0 / 4294967295.0},
      {"no maximum yet", 5, 0, false, S_OK, -1},
      {"cancelled", 1, 4, true, E_ABORT, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dltest::Recorder recorder;
    CWinDownloader::CBindCallback callback;
    callback.m_Callback = recorder.Callback();
    callback.m_Cancel = c.cancelled;
    EXPECT_EQ(callback.OnProgress(c.progress, c.maximum, BINDSTATUS_DOWNLOADINGDATA, L""), c.result);
    const auto events = recorder.Events();
    if (c.sent < 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].code, DL_CODE_PROGRESS);
      EXPECT_DOUBLE_EQ(events[0].value, c.sent);
      EXPECT_EQ(events[0].text, L"");
    }
  }
  CWinDownloader::CBindCallback callback;
  BINDINFO info = {};
  info.cbSize = sizeof info;
  DWORD flags = 0;
  EXPECT_EQ(callback.GetBindInfo(&flags, &info), E_NOTIMPL);
  // The code page is filled in although the call answers E_NOTIMPL; 65001 is UTF-8.
  EXPECT_EQ(info.dwCodePage, 65001u);
  EXPECT_EQ(callback.GetBindInfo(&flags, nullptr), E_NOTIMPL);
  void* object = &callback;
  EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &object), E_NOTIMPL);
  // The object keeps no reference count, so its owner alone decides its lifetime; here it lives on
  // the stack.
  EXPECT_EQ(callback.AddRef(), 0u);
  EXPECT_EQ(callback.Release(), 0u);
  // Not a real binding: the test only compares the pointer, and nothing may be called through it.
  IBinding* binding = reinterpret_cast<IBinding*>(&info);
  EXPECT_EQ(callback.OnStartBinding(0, binding), E_NOTIMPL);
  EXPECT_EQ(callback.m_Binding, binding);
}

TEST_F(WinDownloaderTest, AddressesAreEscapedExceptFileAddresses) {
  // "安装 包.exe" travels as %E5%AE%89%E8%A3%85+%E5%8C%85.exe, which names "安装+包.exe".
  server.AddPackage("安装+包.exe", package);
  // Both packages hold the same bytes, so the digest of setup.exe fits the second one as well.
  auto downloader = Make(server.BaseUrl() + "/pkg/" + server.PackageMd5("setup.exe") + "/安装 包.exe",
                         dir.file(L"escaped.exe"));
  ASSERT_TRUE(downloader->Start());
  ASSERT_TRUE(recorder.WaitForEnds(1));
  EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS);
  EXPECT_EQ(dltest::ReadFile(dir.file(L"escaped.exe")), package);

  // A file address with a blank: escaped it would name another file.
  dir.write(L"local source.bin", "local bytes");
  std::wstring source = dir.file(L"local source.bin");
  for (auto& c : source)
    if (c == L'\\') c = L'/';
  // The fixture's recorder already holds the end of the first download, so waiting on it for one
  // end would return at once.
  dltest::Recorder local;
  CWinDownloader fromFile(local.Callback(), L"file:///" + source, dir.file(L"copy.bin"));
  ASSERT_TRUE(fromFile.Start());
  ASSERT_TRUE(local.WaitForEnds(1));
  EXPECT_EQ(local.Events().back().code, DL_CODE_SUCCESS);
  EXPECT_EQ(dltest::ReadFile(dir.file(L"copy.bin")), "local bytes");
}

TEST_F(WinDownloaderTest, DestructionAbandonsARunningTransfer) {
  devserver::Faults slow;
  slow.rateBytesPerSecond = 40000;  // ten seconds for the whole package
  server.SetFaults("setup.exe", slow);
  // Declared before the downloader, so they outlive it even when a failed assertion leaves the
  // test early; its callback refers to all three.
  std::mutex mutex;
  std::condition_variable progressed;
  bool sawProgress = false;
  auto downloader = std::make_unique<CWinDownloader>(
      recorder.Callback([&](const dltest::Event& e) {
        if (e.code != DL_CODE_PROGRESS) return;
        // The callback runs outside the test's thread, so the flag is shared under the lock.
        std::lock_guard<std::mutex> lock(mutex);
        sawProgress = true;
        progressed.notify_all();
      }),
      Utils::Utf8ToWide(server.PackageUrl("setup.exe")), dir.file(L"slow.exe"));
  ASSERT_TRUE(downloader->Start());
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers progress that arrived before the wait began.
    ASSERT_TRUE(progressed.wait_for(lock, std::chrono::seconds(20), [&] { return sawProgress; }));
  }
  // Progress has been seen, so this destroys the downloader in the middle of a transfer.
  downloader.reset();
  // The abandoned run reports nothing, and the server saw the transfer break off.
  for (const auto& e : recorder.Events()) {
    EXPECT_NE(e.code, DL_CODE_SUCCESS);
    EXPECT_NE(e.code, DL_CODE_FAIL);
  }
  // The server may notice the broken connection a little later, so its record is awaited for up to
  // ten seconds.
  ASSERT_TRUE(server.WaitForCompleteRequests(1, 10000));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_LT(requests[0].bytesSent, package.size());
}

}  // namespace
