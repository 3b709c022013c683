#include "curl_client.h"

#include "download/file_io.h"
#include "download/integrity.h"
#include "download/wire_checks.h"
#include "report/report.h"
#include "base/log.h"
#include "net/server_trust.h"
#include "base/text.h"

#include <cstdio>

namespace {

int AbortWhenSet(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// A size query that failed or was answered with an unexpected status.
void ReportSizeFailure(long status) {
  wchar_t reason[64];
  std::swprintf(reason, sizeof reason / sizeof reason[0], L"1.获取文件大小的状态码为=%ld；", status);
  ReportTask(L"下载失败原因", 0, reason, DefaultReportExtras());
}

// The request options every size and address query shares.
CURLcode SetQueryOptions(CURL* curl, const std::string& url, bool followRedirects,
                         const std::atomic<bool>* cancel, const DownloadTiming::Stall& stall) {
  int rc = curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (followRedirects) rc |= curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlClient::DiscardBody);
  rc |= curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  rc |= CurlClient::AbortWhen(curl, cancel);
  rc |= CurlClient::SetTransferBounds(curl, stall);
  return static_cast<CURLcode>(rc);
}

// The validators of the last answer a head request received.
void ReadValidators(CURL* head, ResumeRecord& record) {
  curl_header* header = nullptr;
  record.etag.clear();
  record.lastModified.clear();
  if (!head) return;
  if (curl_easy_header(head, "ETag", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header->value)
    record.etag = header->value;
  if (curl_easy_header(head, "Last-Modified", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header->value)
    record.lastModified = header->value;
}

}  // namespace

CurlClient::CurlClient(const std::wstring& url, const std::wstring& savePath, void* owner, ProgressFn progressFn)
    : m_Url(url), m_SavePath(savePath), m_Owner(owner), m_ProgressFn(progressFn) {}

CurlClient::~CurlClient() {
  m_Cancel = true;
  if (!m_KeepPartFile) DropPartFile(GetPartPath(true));
}

void CurlClient::DropPartFile(const std::wstring& partPath) {
  DownloadFiles::Remove(partPath);
  DownloadFiles::Remove(ResumeRecordPath(partPath));
}

void CurlClient::KeepOrDropPartFile(const std::wstring& partPath) {
  const int64_t kept = DownloadFiles::Size(partPath);
  const std::wstring recordPath = ResumeRecordPath(partPath);
  const std::optional<ResumeRecord> record = ReadResumeRecord(recordPath);
  if (kept > 0 && kept < m_Resolved.size && record && record->Continues(m_Resolved)) {
    ZV_LOG(L"continuing the part file of an earlier run at %lld bytes\r\n", static_cast<long long>(kept));
    return;
  }
  if (kept > 0) ZV_LOG(L"the part file does not match this download: it starts over\r\n");
  DropPartFile(partPath);
}

std::wstring CurlClient::GetPartPath(bool withSuffix) const { return withSuffix ? m_SavePath + L".part" : m_SavePath; }

std::string CurlClient::RequestAddress(const std::wstring& url) {
  return url.compare(0, 8, L"file:///") == 0 ? Utils::WideToAnsi(url) : Utils::WideToUtf8(url);
}

CURLcode CurlClient::AbortWhen(CURL* curl, const std::atomic<bool>* cancel) {
  if (!cancel) return CURLE_OK;
  int rc = curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  rc |= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenSet);
  rc |= curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  return static_cast<CURLcode>(rc);
}

CURLcode CurlClient::SetTransferBounds(CURL* curl, const DownloadTiming::Stall& stall) {
  int rc = curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A low-speed limit rather than a total time-out: a large package on a slow link may
  // rightly take an hour, and the wait for a response's headers counts as no speed too.
  rc |= curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, stall.bytesPerSecond);
  rc |= curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall.seconds);
  return static_cast<CURLcode>(rc);
}

int CurlClient::Start() {
  ZV_LOG(L"start download\r\n");
  const std::string url = RequestAddress(m_Url);
  const std::wstring partPath = GetPartPath(true);
  const std::wstring savePath = GetPartPath(false);
  int result = 0;
  FILE* part = nullptr;
  curl_slist* headers = nullptr;

  bool resolved = false;
  if (m_RealUrl.empty() || m_TotalLength < kMinimumSize) {
    CURL* head = Head(url, &m_Cancel, m_Timing.stall);
    m_RealUrl = GetRealUrl(head);
    m_TotalLength = GetDownloadFileLength(head);
    ReadValidators(head, m_Resolved);
    if (head) curl_easy_cleanup(head);
    resolved = true;
  }
  if (m_RealUrl.empty() || m_TotalLength < kMinimumSize) {
    m_RealUrl = GetRealUrl_Str(url, &m_Cancel, m_Timing.stall);
    if (!m_RealUrl.empty()) m_TotalLength = GetDownloadFileLength_Str(m_RealUrl, &m_Cancel, m_Timing.stall);
    if (m_TotalLength < kMinimumSize) result = kSizeUnknown;
    // These queries learn no validators: without one nothing is continued across runs.
    m_Resolved.etag.clear();
    m_Resolved.lastModified.clear();
  }
  if (resolved && result == 0) {
    m_Resolved.url = m_RealUrl;
    m_Resolved.size = static_cast<int64_t>(m_TotalLength);
    m_Resolved.digest = Md5FromUrl(m_RealUrl);
    KeepOrDropPartFile(partPath);
  }
  // The record goes to disk before the part file's first byte, so that a part file with
  // bytes always has the record that describes them.
  if (result == 0 && DownloadFiles::Size(partPath) <= 0 && !m_Resolved.Validator().empty())
    WriteResumeRecord(ResumeRecordPath(partPath), m_Resolved);

  // A size the disk cannot hold fails the write after hours of transfer, or never (a
  // server that announces petabytes): refused now, before the first byte.
  if (result == 0 && !PackageFits(m_SavePath, static_cast<int64_t>(m_TotalLength), DownloadFiles::Size(partPath), 0))
    result = kNoRoom;
  if (result == 0) {
    m_Curl = curl_easy_init();
    if (!m_Curl) result = kNoHandle;
  }
  m_Md5.clear();
  if (result == 0) {
    part = DownloadFiles::Open(partPath, "ab+");
    if (!part) result = kPartFileFailed;
  }
  if (result == 0) {
    // The digest from the earlier attempts, unless the part file holds other bytes than
    // they wrote (a failed write, a file left by another run): then it is read once.
    m_PartDigest.Enable(IsDigestText(Md5FromUrl(m_RealUrl)));
    m_PartDigest.Follow(partPath);
    m_Part = part;
  }
  if (result == 0) {
    headers = curl_slist_append(headers, "Connection: keep-alive");
    // The bytes are the package and its digest covers them as sent: nothing decodes a
    // compressed body here, so a server must not be invited to send one.
    headers = curl_slist_append(headers, "Accept-Encoding: identity");
    // A resume names the version its bytes came from: a server whose package changed
    // answers with the whole new body instead of the rest of another file.
    m_IfRange = DownloadFiles::Size(partPath) > 0 ? m_Resolved.Validator() : std::string();
    if (!m_IfRange.empty()) headers = curl_slist_append(headers, ("If-Range: " + m_IfRange).c_str());
    m_ValidatorChanged = false;
    int rc = curl_easy_setopt(m_Curl, CURLOPT_HTTPHEADER, headers);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_TCP_KEEPALIVE, 1L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_TCP_KEEPIDLE, 10L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_TCP_KEEPINTVL, 10L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_TIMEOUT, 0L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_URL, m_RealUrl.c_str());
    rc |= curl_easy_setopt(m_Curl, CURLOPT_FOLLOWLOCATION, 1L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_WRITEFUNCTION, &CurlClient::WritePart);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_WRITEDATA, this);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_NOPROGRESS, 0L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_XFERINFOFUNCTION, &CurlClient::ProgressCallback);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_XFERINFODATA, this);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_HEADERFUNCTION, &CurlClient::HeaderCallback);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_HEADERDATA, this);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_FAILONERROR, 1L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_CONNECTTIMEOUT, 60L);
    rc |= curl_easy_setopt(m_Curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    rc |= SetTransferBounds(m_Curl, m_Timing.stall);
    m_ResumeOffset = DownloadFiles::Size(partPath);
    if (static_cast<double>(m_ResumeOffset) > 1e-10)
      rc |= curl_easy_setopt(m_Curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(m_ResumeOffset));
    result = rc != 0 ? rc : Utils::PerformTrusted(m_Curl);
    // A body without a length that ends early (the connection closed) looks complete to
    // libcurl; short of the known size it is a partial transfer that the next attempt resumes.
    curl_off_t received = 0;
    if (result == CURLE_OK && curl_easy_getinfo(m_Curl, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK &&
        static_cast<double>(m_ResumeOffset + received) < m_TotalLength)
      result = CURLE_PARTIAL_FILE;
  }

  ZV_LOG(L"error:%d:%hs\r\n", result, curl_easy_strerror(static_cast<CURLcode>(result)));
  if (m_Curl) curl_easy_cleanup(m_Curl);
  m_Curl = nullptr;
  curl_slist_free_all(headers);
  m_Part = nullptr;
  // A part file whose buffered tail cannot be written is not a complete download, and
  // its digest no longer describes it.
  if (part && std::fclose(part) != 0) {
    m_PartDigest.Broken();
    if (result == 0) result = CURLE_WRITE_ERROR;
  }
  // A server that answers the resume with the whole body (no range support) can never
  // continue this part file: the next attempt starts over from byte 0.
  // With If-Range the whole body also means that the package changed, and a 206 of
  // another version means the server ignored the condition: either way the address and
  // size are resolved again, since they may have changed with it.
  if (result == CURLE_RANGE_ERROR && m_ResumeOffset > 0) {
    ZV_LOG(L"the server ignores ranges: the part file starts over\r\n");
    DropPartFile(partPath);
    if (!m_IfRange.empty()) m_RealUrl.clear();
  }
  if (m_ValidatorChanged) {
    ZV_LOG(L"the package changed on the server: the part file starts over\r\n");
    DropPartFile(partPath);
    m_RealUrl.clear();
  }
  if (result == 0) {
    if (!DownloadFiles::Rename(partPath, savePath)) result = CURLE_WRITE_ERROR;
    else DownloadFiles::Remove(ResumeRecordPath(partPath));
  }
  if (result == 0) m_Md5 = m_PartDigest.Finish();
  ZV_LOG(L"end download\r\n");
  return result;
}

CURL* CurlClient::Head(std::string url, const std::atomic<bool>* cancel, const DownloadTiming::Stall& stall) {
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  CURLcode rc = SetQueryOptions(curl, url, true, cancel, stall);
  if (rc == CURLE_OK) {
    rc = Utils::PerformTrusted(curl);
    if (rc != CURLE_OK) ZV_LOG(L"error:%d:%hs", rc, curl_easy_strerror(rc));
  }
  ZV_LOG(L"error:%d:%hs\r\n", rc, curl_easy_strerror(rc));
  return curl;
}

std::string CurlClient::GetRealUrl(CURL* curl) {
  char* effective = nullptr;
  if (!curl || curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
    return std::string();
  return effective;
}

double CurlClient::GetDownloadFileLength(CURL* curl) {
  curl_off_t length = -1;
  const CURLcode lengthRc = curl ? curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length)
                                 : CURLE_BAD_FUNCTION_ARGUMENT;
  ZV_LOG(L"error:%d:%hs\r\n", lengthRc, curl_easy_strerror(lengthRc));
  long status = 0;
  const CURLcode statusRc =
      curl ? curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) : CURLE_BAD_FUNCTION_ARGUMENT;
  if (lengthRc == CURLE_OK && statusRc == CURLE_OK && status >= 200 && status <= 399)
    return static_cast<double>(length);
  ReportSizeFailure(status);
  return -1.0;
}

std::string CurlClient::GetRealUrl_Str(std::string url, const std::atomic<bool>* cancel,
                                       const DownloadTiming::Stall& stall) {
  std::string effective;
  if (CURL* curl = curl_easy_init()) {
    CURLcode rc = SetQueryOptions(curl, url, true, cancel, stall);
    if (rc == CURLE_OK) rc = Utils::PerformTrusted(curl);
    if (rc != CURLE_OK)
      ZV_LOG(L"error:%d:%hs", rc, curl_easy_strerror(rc));
    else
      effective = GetRealUrl(curl);
    curl_easy_cleanup(curl);
  }
  return effective.empty() ? url : effective;
}

double CurlClient::GetDownloadFileLength_Str(std::string url, const std::atomic<bool>* cancel,
                                             const DownloadTiming::Stall& stall) {
  curl_off_t length = -1;
  CURLcode logged = CURLE_OK;
  if (CURL* curl = curl_easy_init()) {
    CURLcode rc = SetQueryOptions(curl, url, false, cancel, stall);
    rc = static_cast<CURLcode>(rc | curl_easy_setopt(curl, CURLOPT_HEADER, 1L));
    logged = rc;
    if (rc == CURLE_OK) {
      Utils::PerformTrusted(curl);
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      long status = 0;
      logged = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      if (logged != CURLE_OK || status < 200 || status > 400) ReportSizeFailure(status);
    }
    curl_easy_cleanup(curl);
  }
  ZV_LOG(L"error:%d:%hs\r\n", logged, curl_easy_strerror(logged));
  return static_cast<double>(length);
}

int CurlClient::ProgressCallback(void* client, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                 curl_off_t ulnow) {
  auto* self = static_cast<CurlClient*>(client);
  if (self->m_Cancel) return 1;
  const int64_t now = self->m_Timing.now();
  if (now <= self->m_LastProgressTime) return 0;
  self->m_LastProgressTime = now;

  curl_off_t speedBytes = 0;
  if (self->m_Curl) curl_easy_getinfo(self->m_Curl, CURLINFO_SPEED_DOWNLOAD_T, &speedBytes);
  const double speed = static_cast<double>(speedBytes);
  double percent;
  if (self->m_TotalLength > kMinimumSize) {
    percent = static_cast<double>(dlnow + self->m_ResumeOffset) / self->m_TotalLength * 100;
  } else {
    if (dlnow <= 0 || dltotal <= 0) return 0;
    percent = static_cast<double>(dlnow) * 100 / static_cast<double>(dltotal);
  }
  if (percent == 0.0) return 0;
  if (self->m_ProgressFn) self->m_ProgressFn(self->m_Owner, speed, 0.0, percent);
  if (dltotal != 0)
    ZV_LOG(L" %dM %dM   progress:%f%%  speed:%f \n", static_cast<int>(dlnow / 1048576),
           static_cast<int>(dltotal / 1048576), static_cast<double>(static_cast<float>(percent)),
           static_cast<double>(static_cast<float>(speed / 1024)));
  return 0;
}

size_t CurlClient::HeaderCallback(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CurlClient*>(client);
  const std::string line(data, size * count);
  if (line.compare(0, 5, "HTTP/") == 0) {  // a new answer (after a redirect or 100)
    self->m_AnswerEtag.clear();
    self->m_AnswerLastModified.clear();
  } else if (auto etag = HeaderLineValue(line, "ETag")) {
    self->m_AnswerEtag = *etag;
  } else if (auto date = HeaderLineValue(line, "Last-Modified")) {
    self->m_AnswerLastModified = *date;
  } else if ((line == "\r\n" || line == "\n") && !self->m_IfRange.empty()) {
    long status = 0;
    curl_easy_getinfo(self->m_Curl, CURLINFO_RESPONSE_CODE, &status);
    const std::string& answered =
        self->m_IfRange == self->m_Resolved.etag ? self->m_AnswerEtag : self->m_AnswerLastModified;
    if (status == 206 && answered != self->m_IfRange) {
      self->m_ValidatorChanged = true;
      return 0;  // libcurl ends the transfer (23) before a byte of the body is written
    }
  }
  return size * count;
}

size_t CurlClient::WritePart(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CurlClient*>(client);
  const size_t n = size * count;
  const size_t written = std::fwrite(data, 1, n, self->m_Part);
  // The digest takes what the run time accepted; after a short write the file may hold
  // less than that, which the next attempt finds out before it appends.
  self->m_PartDigest.Add(data, written);
  if (written != n) self->m_PartDigest.Broken();
  return written;
}

size_t CurlClient::DiscardBody(char* data, size_t size, size_t count, void* user) { return size * count; }
