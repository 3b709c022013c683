// A disk without room for the package: both curl downloaders on the small drive that
// cmake/with-test-disks.sh lends (a 32 MiB tmpfs). A package the free space cannot hold
// is refused before a byte is written; one that fits when the transfer starts but not
// once something else took the room fails its writes, and resumes when room comes back.
// The failure is reported, the target never holds a partial file, the file already on
// the disk is untouched, and once the downloader is gone the disk has all its room back.
#include "download/curl_client.h"
#include "download/curl_downloader.h"
#include "download/failure_report.h"
#include "download/mt_curl_downloader.h"

#include "devserver/devserver.h"
#include "download_test_support.h"
#include "base/probes.h"
#include "base/system.h"
#include "base/text.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using dltest::Bytes;
using dltest::ReadFile;

void WriteFile(const std::wstring& path, const std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

uint64_t FreeBytes(const std::wstring& drive) {
  Utils::HardDiskManager disk;
  EXPECT_TRUE(disk.CheckFreeSpace(drive + L"\\"));
  return disk.m_FreeBytesAvailable;
}

TEST(FullDisk, DownloadFailsCleanly) {
  const std::wstring drive = Utils::GetEnv(L"ZV_SMALL_DISK");
  ASSERT_FALSE(drive.empty()) << "ZV_SMALL_DISK is unset: run the test through cmake/with-test-disks.sh";
  constexpr size_t MiB = 1 << 20;
  struct Case {
    const char* name;
    bool ranges;
    size_t neighbourBytes;  // a file already on the disk, leaving the rest free
    size_t packageBytes;
    double failure;         // the value of DL_CODE_FAIL
    const wchar_t* freeText;  // the free space the failure report gives
  };
  const Case cases[] = {
      // 3 MiB free for a 6 MiB package.
      {"one connection", false, 29 * MiB, 6 * MiB, CurlClient::kNoRoom, L"0.00G"},
      {"one range", true, 29 * MiB, 6 * MiB, CurlClient::kNoRoom, L"0.00G"},
      // 22 MiB free: both 10 MiB ranges would arrive, joining them needs 10 MiB more.
      {"two ranges, no room to join them", true, 10 * MiB, 20 * MiB, CurlClient::kNoRoom, L"0.02G"},
  };
  // The network probe asks a COM service.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  devserver::Server server;
  ASSERT_TRUE(server.Start());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "full" + std::to_string(++index) + ".exe";
    server.AddPackage(name, Bytes(c.packageBytes, 50 + index));
    server.SelectPackage(name);

    const std::wstring neighbour = drive + L"\\existing file.bin";
    const std::string neighbourBytes = Bytes(c.neighbourBytes, 70 + index);
    WriteFile(neighbour, neighbourBytes);
    const std::wstring folder = drive + L"\\download here";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring target = folder + L"\\package.exe";
    const uint64_t freeBefore = FreeBytes(drive);

    dltest::Recorder recorder;
    dltest::FastTiming timing;
    std::unique_ptr<CDownloader> downloader;
    auto callback = recorder.Callback([&](const dltest::Event& e) {
      if (e.code == DL_CODE_RETRY) downloader->Start();
    });
    const std::wstring url = Utils::Utf8ToWide(server.RedirectUrl());
    if (c.ranges) {
      auto mt = std::make_unique<CMTCurlDownloader>(callback, url, target);
      mt->SetTiming(timing.Timing());
      downloader = std::move(mt);
    } else {
      auto single = std::make_unique<CCurlDownloader>(callback, url, target);
      single->SetTiming(timing.Timing());
      downloader = std::move(single);
    }
    downloader->Start();
    ASSERT_TRUE(recorder.WaitForEnds(1, 120000)) << recorder.Sequence();
    const dltest::Event last = recorder.Events().back();
    // Refused at once, without a retry: waiting gives the disk no room.
    EXPECT_EQ(recorder.Sequence(), "1001 1004");
    EXPECT_EQ(last.code, DL_CODE_FAIL) << recorder.Sequence();
    EXPECT_EQ(last.value, c.failure);
    EXPECT_EQ(server.CountRequests("GET", "/pkg/"), 0u) << "a transfer started";
    EXPECT_FALSE(dltest::Exists(target)) << "a partial package became the target";
    // What the window reports for it: the room left on the disk, which can be written.
    const std::wstring expected =
        L"1.code=" + std::to_wstring(long(c.failure)) + L"；2.msg=LibCurl；3.缓存磁盘容量=" + c.freeText + L"；4.缓存读写权限=可读；";
    EXPECT_EQ(DiagnoseDownloadFailure(last.value, last.text, target).substr(0, expected.size()), expected);
    downloader.reset();

    EXPECT_TRUE(ReadFile(neighbour) == neighbourBytes) << "the file already on the disk changed";
    // Nothing of the download is left: the part files are gone with the downloader.
    EXPECT_EQ(FreeBytes(drive), freeBefore);
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "the download folder is not empty";
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(DeleteFileW(neighbour.c_str()));
  }
  CoUninitialize();
}

// The disk fills up mid-transfer and room comes back before the next attempt: the write
// that failed may have lost bytes of the run time's buffer, so the digest of the part
// file is taken again from what reached the disk, and the package passes its check.
TEST(FullDisk, RoomFreedBeforeTheNextAttemptResumesWithAGoodDigest) {
  const std::wstring drive = Utils::GetEnv(L"ZV_SMALL_DISK");
  ASSERT_FALSE(drive.empty()) << "ZV_SMALL_DISK is unset: run the test through cmake/with-test-disks.sh";
  constexpr size_t MiB = 1 << 20;
  devserver::Server server;
  ASSERT_TRUE(server.Start());
  int index = 0;
  for (const bool ranges : {false, true}) {
    SCOPED_TRACE(ranges ? "one range" : "one connection");
    const std::string name = "room" + std::to_string(++index) + ".exe";
    const std::string body = Bytes(6 * MiB, 90 + index);
    server.AddPackage(name, body);
    server.SelectPackage(name);
    // The first transfer pauses after 1 MiB, long enough for the disk to fill meanwhile.
    devserver::Faults faults;
    faults.stallAfterBytes = MiB;
    faults.stallMs = 1500;
    faults.faultyRequests = 1;
    server.SetFaults(name, faults);
    const std::wstring neighbour = drive + L"\\existing file.bin";
    const std::wstring target = drive + L"\\package.exe";

    dltest::Recorder recorder;
    dltest::FastTiming timing;
    DownloadTiming t = timing.Timing();
    auto record = t.wait;
    bool freed = false;
    t.wait = [&, record](uint32_t ms, const std::atomic<bool>& cancel) {
      // The waits between attempts, not the ranged downloader's launch gap.
      if (ms != CMTCurlDownloader::kLaunchGapMs && !freed) freed = DeleteFileW(neighbour.c_str()) != 0;
      record(ms, cancel);
    };
    // Once the transfer is under way, something else takes all but half a MiB.
    bool filled = false;
    auto callback = recorder.Callback([&](const dltest::Event& e) {
      if (e.code != DL_CODE_PROGRESS || filled) return;
      filled = true;
      const uint64_t free = FreeBytes(drive);
      if (free > MiB / 2) WriteFile(neighbour, Bytes(size_t(free - MiB / 2), 95 + index));
    });
    std::unique_ptr<CDownloader> downloader;
    const std::wstring url = Utils::Utf8ToWide(server.RedirectUrl());
    if (ranges) {
      auto mt = std::make_unique<CMTCurlDownloader>(callback, url, target);
      mt->SetTiming(t);
      downloader = std::move(mt);
    } else {
      auto single = std::make_unique<CCurlDownloader>(callback, url, target);
      single->SetTiming(t);
      downloader = std::move(single);
    }
    downloader->Start();
    ASSERT_TRUE(recorder.WaitForEnds(1, 120000)) << recorder.Sequence();
    downloader.reset();
    EXPECT_TRUE(filled);
    EXPECT_TRUE(freed) << "no attempt failed for want of room";
    EXPECT_EQ(recorder.Sequence(), "1001 1002 1003");
    EXPECT_TRUE(ReadFile(target) == body);
    EXPECT_TRUE(DeleteFileW(target.c_str()));
  }
}

}  // namespace
