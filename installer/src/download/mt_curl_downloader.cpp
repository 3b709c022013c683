#include "mt_curl_downloader.h"

#include "app/settings.h"
#include "download/curl_client.h"
#include "download/file_io.h"
#include "download/integrity.h"
#include "download/wire_checks.h"
#include "base/log.h"
#include "net/address_mask.h"
#include "net/server_trust.h"
#include "base/text.h"

#include <cinttypes>
#include <vector>

CMTCurlDownloader::CMTCurlDownloader(DownloadCallback callback, const std::wstring& url,
                                     const std::wstring& savePath)
    : m_Callback(std::move(callback)), m_SavePath(savePath), m_Url(url) {
  DownloadFiles::Remove(m_SavePath);
  DeletePartFiles(m_SavePath);
}

CMTCurlDownloader::~CMTCurlDownloader() {
  m_Cancel = true;
  m_Thread.reset();
  m_PreviousWorker.reset();
  if (m_PreviousWaiter.joinable()) m_PreviousWaiter.join();
  if (m_Waiter.joinable()) m_Waiter.join();
  for (std::thread& thread : m_PartThreads)
    if (thread.joinable()) thread.join();
  FreeParts();
}

void CMTCurlDownloader::RetireRun() {
  if (m_Thread) {
    if (m_Thread->IsCurrent())
      m_PreviousWorker = std::move(m_Thread);
    else
      m_Thread.reset();
  }
  if (m_Waiter.joinable()) {
    if (m_Waiter.get_id() == std::this_thread::get_id())
      m_PreviousWaiter = std::move(m_Waiter);
    else
      m_Waiter.join();
  }
}

bool CMTCurlDownloader::Start() {
  RetireRun();
  m_Thread = std::make_unique<Utils::Thread>(this, L"ABDEF", &CMTCurlDownloader::Start_Down);
  return m_Thread->Resume();
}

void CMTCurlDownloader::Send(int code, double value, const wchar_t* text) {
  if (!m_Cancel && m_Callback) m_Callback(code, value, text);
}

std::vector<int64_t> CMTCurlDownloader::PlanParts(int64_t fileLength) {
  int64_t count = fileLength / kPartSplitBytes;
  if (count < 1) count = 1;
  if (count > kMaxParts) count = kMaxParts;
  std::vector<int64_t> sizes(static_cast<size_t>(count), fileLength / count);
  sizes.back() += fileLength % count;
  return sizes;
}

void CMTCurlDownloader::DeletePartFiles(const std::wstring& savePath) {
  DownloadFiles::Remove(savePath + L"_0");
  DownloadFiles::Remove(savePath + L"_1");
}

void CMTCurlDownloader::FreeParts() {
  for (auto& part : m_Parts) {
    if (part->curl) curl_easy_cleanup(part->curl);
    if (part->fp) std::fclose(part->fp);
  }
  m_Parts.clear();
}

void CMTCurlDownloader::Start_Down(void* argument) {
  auto* self = static_cast<CMTCurlDownloader*>(argument);
  // The thread that started this run from inside its own callback has returned by now.
  self->m_PreviousWorker.reset();
  if (self->m_PreviousWaiter.joinable()) self->m_PreviousWaiter.join();

  self->Send(DL_CODE_START, 1.0, L"");
  ZV_LOG(L"start download\r\n");
  const std::string url = CurlClient::RequestAddress(self->m_Url);
  const std::wstring& savePath = self->m_SavePath;
  DownloadFiles::Remove(savePath);
  if (self->m_LastPercent == 0.0) DeletePartFiles(savePath);

  if (self->m_RealUrl.empty() || self->m_FileLength < kMinimumSize) {
    if (!self->getRealDownloadUrl(url)) {
      self->Send(DL_CODE_FAIL, 0.0, kEngineLibCurl);
      return;
    }
  }

  const std::vector<int64_t> sizes = PlanParts(self->m_FileLength);
  // Room for what is still to come and for the join, which copies range 1 onto range 0
  // while both part files exist; refused before a byte is written.
  int64_t held = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int64_t existing = DownloadFiles::Size(savePath + L"_" + std::to_wstring(i));
    if (existing > 0 && existing <= sizes[i]) held += existing;
  }
  if (!PackageFits(self->m_SavePath, self->m_FileLength, held, sizes.size() > 1 ? sizes[1] : 0)) {
    self->Send(DL_CODE_FAIL, CurlClient::kNoRoom, kEngineLibCurl);
    return;
  }
  int64_t offset = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto part = std::make_unique<DownloadPartNode>();
    part->partPath = savePath + L"_" + std::to_wstring(i);
    int64_t existing = DownloadFiles::Size(part->partPath);
    if (existing < 0) existing = 0;
    // A part file longer than its range cannot be the start of it: fetch the range anew.
    if (existing > sizes[i]) {
      DownloadFiles::Remove(part->partPath);
      existing = 0;
    }
    part->downloaded = existing;
    part->firstPos = offset;
    part->startPos = offset + existing;
    offset += sizes[i];
    part->endPos = offset - 1;
    part->fileLength = self->m_FileLength;
    part->curl = curl_easy_init();
    part->url = self->m_RealUrl;
    part->digest.Enable(i == 0 && IsDigestText(self->m_ExpectedMd5));
    // Bytes kept from the earlier run are digested once, before any are appended.
    part->digest.Follow(part->partPath);
    if (part->startPos > part->endPos) {
      part->result = 0;
    } else {
      part->result = -1;
      part->fp = DownloadFiles::Open(part->partPath, "ab+");
      if (!part->fp) part->result = -2;
    }
    self->m_Parts.push_back(std::move(part));
  }

  for (auto& part : self->m_Parts) {
    if (part->result != -1 || self->m_Cancel) continue;
    ++self->m_RunningParts;
    self->m_PartThreads.emplace_back(&CMTCurlDownloader::downloadThreadFun, self, part.get());
    self->m_Timing.wait(kLaunchGapMs, self->m_Cancel);
  }
  self->m_Waiter = std::thread(&CMTCurlDownloader::waitForFinishThreadFun, self);
}

bool CMTCurlDownloader::getRealDownloadUrl(const std::string& url) {
  m_RealUrl.clear();
  m_ExpectedMd5.clear();
  m_FileLength = 0;
  if (!Settings().m_CurlReady) return false;
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_slist* headers = curl_slist_append(nullptr, "Connection: keep-alive");
  int rc = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  rc |= curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  rc |= curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlClient::DiscardBody);
  rc |= curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  rc |= CurlClient::AbortWhen(curl, &m_Cancel);
  rc |= CurlClient::SetTransferBounds(curl, m_Timing.stall);
  if (rc != 0 || Utils::PerformTrusted(curl) != CURLE_OK) {
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return false;
  }
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective && *effective) {
    m_RealUrl = effective;
    // libcurl keeps the user info of the address in the effective one.
    ZV_LOG(L"Download File real url %hs\r\n", Utils::MaskUserInfo(m_RealUrl).c_str());
    m_ExpectedMd5 = Md5FromUrl(m_RealUrl);
  }
  curl_off_t length = -1;
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 && status <= 399) {
    m_FileLength = static_cast<int64_t>(length);
    ZV_LOG(L"Download File Length %lld\r\n", static_cast<long long>(m_FileLength));
  }
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return !m_RealUrl.empty() && m_FileLength >= kMinimumSize;
}

int CMTCurlDownloader::downloadExe(CMTCurlDownloader* self, DownloadPartNode* part) {
  part->checkedResponse = false;
  if (part->fp && std::ferror(part->fp)) {
    // A failed write (a full disk) may have lost bytes that were counted as buffered: go
    // on from what the part file really holds.
    std::fclose(part->fp);
    part->digest.Broken();
    part->fp = DownloadFiles::Open(part->partPath, "ab+");
    part->digest.Follow(part->partPath);
    const int64_t held = part->fp ? DownloadFiles::Size(part->partPath) : -1;
    if (held < 0 || part->firstPos + held > part->endPos + 1) {
      if (part->fp) std::fclose(part->fp);
      part->fp = nullptr;
      return part->result = -2;
    }
    part->downloaded = held;
    part->startPos = part->firstPos + held;
    if (part->startPos > part->endPos) {  // the lost bytes reached the file after all
      std::fclose(part->fp);
      part->fp = nullptr;
      return part->result = 0;
    }
  }
  // The range from the byte the part file really ends at, which a failed write above may
  // have moved back.
  char range[64];
  std::snprintf(range, sizeof range, "%" PRId64 "-%" PRId64, part->startPos, part->endPos);
  CURL* curl = part->curl;
  // The range's bytes as they are on the server: nothing here decodes a compressed body.
  curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
  int rc = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  rc |= curl_easy_setopt(curl, CURLOPT_URL, part->url.c_str());
  rc |= curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  rc |= curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CMTCurlDownloader::PartWrite);
  rc |= curl_easy_setopt(curl, CURLOPT_WRITEDATA, part);
  rc |= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  rc |= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CMTCurlDownloader::PartProgress);
  rc |= curl_easy_setopt(curl, CURLOPT_XFERINFODATA, self);
  rc |= curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  rc |= CurlClient::SetTransferBounds(curl, self->m_Timing.stall);
  rc |= curl_easy_setopt(curl, CURLOPT_RANGE, range);
  rc |= curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, CurlClient::kReceiveBufferBytes);
  int result = rc != 0 ? rc : Utils::PerformTrusted(curl);
  curl_easy_reset(curl);
  curl_slist_free_all(headers);
  if (rc != 0) return rc;
  if (part->startPos > part->endPos) {
    // Every byte of the range is written: how the transfer ended after that (a server
    // that ignores ranges goes on past the end and is cut off, 23) does not matter, and
    // another attempt could only ask for an empty range. The range is complete once its
    // buffered tail reached the disk.
    result = std::fclose(part->fp) == 0 ? CURLE_OK : CURLE_WRITE_ERROR;
    if (result != CURLE_OK) part->digest.Broken();
    part->fp = nullptr;
  } else if (result == CURLE_OK) {
    // A body without a length that ends early (the connection closed) looks complete to
    // libcurl; short of the range's end it is a partial transfer that the next attempt resumes.
    result = CURLE_PARTIAL_FILE;
  }
  // The range's outcome, so that the log and the code the range reports agree.
  if (result != CURLE_OK)
    ZV_LOG(L"error:%d:%hs\r\n", result, curl_easy_strerror(static_cast<CURLcode>(result)));
  else
    ZV_LOG(L"curl_easy_cleanup\r\n");
  part->result = result;
  return result;
}

void CMTCurlDownloader::downloadThreadFun(CMTCurlDownloader* self, DownloadPartNode* part) {
  int budget = kAttemptBudget;
  int result = downloadExe(self, part);
  // A part file that could not be closed takes no more bytes: no attempt can mend it.
  while (result != 0 && budget > 0 && !self->m_Cancel && part->fp) {
    budget -= result == CURLE_PARTIAL_FILE ? 1 : 2;
    ZV_LOG(L"CurlDownLoader Code=%d\r\n", result);
    self->m_Timing.wait(kRetryWaitMs, self->m_Cancel);
    if (self->m_Cancel) break;
    result = downloadExe(self, part);
  }
  if (part->fp) {
    std::fclose(part->fp);
    part->fp = nullptr;
  }
  --self->m_RunningParts;
}

size_t CMTCurlDownloader::PartWrite(char* data, size_t size, size_t count, void* user) {
  auto* part = static_cast<DownloadPartNode*>(user);
  const size_t n = size * count;
  // After a failed write nothing more goes into the file in this attempt.
  if (!part || !part->fp || std::ferror(part->fp) || part->startPos > part->endPos) return 0;
  if (!part->checkedResponse) {
    part->checkedResponse = true;
    // A server that ignores the range answers 200 with the body from byte 0: those bytes
    // belong here only when the range itself starts at byte 0.
    long status = 0;
    curl_easy_getinfo(part->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200 && part->startPos != 0) return 0;
    // A 206 of another range than the one asked for would put its bytes at the wrong
    // place: refused like a server that ignores ranges.
    if (status == 206) {
      curl_header* header = nullptr;
      const bool named = curl_easy_header(part->curl, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
                         header && header->value;
      if (!named || !ContentRangeIs(header->value, part->startPos, part->endPos, part->fileLength)) {
        ZV_LOG(L"the server answered the range %lld-%lld with \"%hs\": refused\r\n",
               static_cast<long long>(part->startPos), static_cast<long long>(part->endPos),
               named ? header->value : "");
        return 0;
      }
    }
  }
  const int64_t room = part->endPos - part->startPos + 1;
  const size_t take = static_cast<int64_t>(n) <= room ? n : static_cast<size_t>(room);
  const size_t written = std::fwrite(data, 1, take, part->fp);
  part->digest.Add(data, written);
  if (written != take) part->digest.Broken();  // the file may hold less than was taken
  part->startPos += static_cast<int64_t>(written);
  part->downloaded += static_cast<int64_t>(written);
  return written;
}

int CMTCurlDownloader::PartProgress(void* argument, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* self = static_cast<CMTCurlDownloader*>(argument);
  if (self->m_Cancel) return 1;
  std::lock_guard<std::mutex> lock(self->m_Lock);
  const int64_t now = self->m_Timing.now();
  if (now <= self->m_LastProgressTime) return 0;
  self->m_LastProgressTime = now;
  double x = 0.0;
  if (self->m_FileLength >= kMinimumSize) {
    for (const auto& part : self->m_Parts) {
      const int64_t downloaded = part->downloaded;
      if (downloaded > 0) x += static_cast<double>(downloaded) * 100 / static_cast<double>(self->m_FileLength);
    }
    if (!self->m_Parts.empty() && x > 100) return 0;
  }
  if (x - self->m_LastPercent >= 1.0) {
    self->m_LastPercent = x;
    self->Send(DL_CODE_PROGRESS, x / 100, L"");
  }
  return 0;
}

bool CMTCurlDownloader::JoinPartFiles(const std::wstring& savePath, std::vector<std::wstring>& appended,
                                      std::string& md5) {
  const std::wstring& firstPath = m_Parts.front()->partPath;
  RunningDigest& digest = m_Parts.front()->digest;
  // Range 0's digest as it arrived (read again only if a failed close left it behind);
  // the other ranges are digested as they are read for appending.
  digest.Follow(firstPath);
  FILE* out = DownloadFiles::Open(firstPath, "ab+");
  if (!out) return false;
  bool ok = true;
  std::vector<char> block(256 * 1024);
  for (size_t i = 1; i < m_Parts.size(); ++i) {
    const std::wstring& path = m_Parts[i]->partPath;
    if (FILE* in = DownloadFiles::Open(path, "rb+")) {
      for (size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
        digest.Add(block.data(), got);
        if (std::fwrite(block.data(), 1, got, out) != got) ok = false;
      }
      if (std::ferror(in)) ok = false;  // a range read short would leave a short file
      std::fclose(in);
    } else {
      ok = false;  // a missing range would leave a short file behind a success
    }
    appended.push_back(path);
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok) return false;
  if (!DownloadFiles::Rename(firstPath, savePath)) return false;
  DeletePartFiles(savePath);
  if (DownloadFiles::Size(savePath) != m_FileLength) {
    DownloadFiles::Remove(savePath);
    return false;
  }
  md5 = digest.Finish();
  return true;
}

void CMTCurlDownloader::waitForFinishThreadFun(CMTCurlDownloader* self) {
  for (std::thread& thread : self->m_PartThreads) thread.join();
  self->m_PartThreads.clear();
  if (self->m_Cancel) return;  // the destructor frees the parts

  int error = 0;
  for (const auto& part : self->m_Parts) {
    if (part->result != 0) {
      error = part->result;
      break;
    }
  }
  const std::wstring& savePath = self->m_SavePath;
  if (error == 0) {
    self->m_LastPercent = 0.0;
    std::vector<std::wstring> appended;
    std::string actual;
    const bool joined = self->JoinPartFiles(savePath, appended, actual);
    for (const std::wstring& path : appended) ZV_LOG(L"partPath::%ls\r\n", path.c_str());
    if (!joined) {
      error = -2;  // the ranges are on disk but cannot be made into the target: start afresh
    } else {
      if (IsDigestText(self->m_ExpectedMd5)) {
        // A digest that could not be computed (empty) confirms nothing: a mismatch.
        if (actual != self->m_ExpectedMd5) {
          self->Send(DL_CODE_MESSAGE, 0.0, L"mtcurl文件md5校验失败");
          DownloadFiles::Remove(savePath);
          self->FreeParts();
          if (self->m_Retried) {
            ZV_LOG(L"finish recv, md5 chaek failed and retry failed.\r\n");
            self->Send(DL_CODE_FAIL, 0.0, kEngineLibCurl);
          } else {
            self->m_Retried = true;
            ZV_LOG(L"finish recv, md5 chaek failed retry once.\r\n");
            self->Send(DL_CODE_RETRY, 0.0, kEngineLibCurl);
          }
          return;
        }
      } else {
        self->Send(DL_CODE_MESSAGE, 0.0, L"mtcurl获取url-md5失败");
      }
      ZV_LOG(L"finish recv\r\n");
      self->FreeParts();
      self->Send(DL_CODE_SUCCESS, 0.0, kEngineLibCurl);
      return;
    }
  }
  self->FreeParts();
  if (self->m_LastPercent == 0.0) DeletePartFiles(savePath);
  if (!self->m_Retried) {
    self->m_Retried = true;
    self->Send(DL_CODE_RETRY, error, kEngineLibCurl);
  } else {
    // The next run starts afresh anyway (m_LastPercent is 0): the part files would only
    // hold on to disk space, which may be what the download failed for.
    self->m_LastPercent = 0.0;
    DeletePartFiles(savePath);
    self->Send(DL_CODE_FAIL, error, kEngineLibCurl);
  }
}
