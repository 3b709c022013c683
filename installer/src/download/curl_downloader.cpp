#include "curl_downloader.h"

#include "download/file_io.h"
#include "download/integrity.h"
#include "base/log.h"
#include "base/text.h"

CCurlDownloader::CCurlDownloader(DownloadCallback callback, const std::wstring& url, const std::wstring& savePath)
    : m_Callback(std::move(callback)),
      m_SavePath(savePath),
      m_Url(url),
      m_Client(m_Url, m_SavePath, this, &CCurlDownloader::ProgressHandler) {}

CCurlDownloader::~CCurlDownloader() {
  // The program ends in the middle of the download: its part file and record stay, and
  // the next run for the same package continues them (CurlClient decides at its first
  // resolution whether a part file it finds may be continued).
  if (m_Transferring) m_Client.m_KeepPartFile = true;
  m_Cancel = true;
  m_Client.m_Cancel = true;
  m_Thread.reset();
  m_Previous.reset();
}

void CCurlDownloader::SetTiming(const DownloadTiming& timing) {
  m_Timing = timing;
  m_Client.m_Timing = timing;
}

bool CCurlDownloader::Start() {
  if (m_Thread) {
    if (m_Thread->IsCurrent())
      m_Previous = std::move(m_Thread);  // still inside its callback: let the next worker wait
    else
      m_Thread.reset();  // waits for it to end
  }
  m_Thread = std::make_unique<Utils::Thread>(this, L"ABDEF", &CCurlDownloader::dlThreadFun);
  return m_Thread->Resume();
}

void CCurlDownloader::Send(int code, double value, const wchar_t* text) {
  if (!m_Cancel && m_Callback) m_Callback(code, value, text);
}

void CCurlDownloader::ProgressHandler(void* owner, double speed, double reserved, double percent) {
  if (speed > 0.0 && percent <= 100) static_cast<CCurlDownloader*>(owner)->Send(DL_CODE_PROGRESS, percent / 100, L"");
}

void CCurlDownloader::dlThreadFun(void* argument) {
  auto* self = static_cast<CCurlDownloader*>(argument);
  self->m_Previous.reset();  // the worker that started this one has returned by now
  // Until the attempts end, a destruction interrupts the download (the program ends)
  // and leaves the part file for the next run. Cleared before the closing event, so an
  // owner that destroys the downloader after DL_CODE_FAIL gets the room back.
  self->m_Transferring = true;
  self->Send(DL_CODE_START, 1.0, L"");
  if (self->m_SavePath.empty()) self->Send(DL_CODE_FAIL, 1.0, L"");

  int result = self->m_Client.Start();
  int budget = kAttemptBudget;
  while (result != 0) {
    if (self->m_Cancel) return;
    budget = BudgetAfter(budget, result);
    if (budget <= 0) {
      self->m_Transferring = false;
      self->Send(DL_CODE_FAIL, result, kEngineLibCurl);
      return;
    }
    ZV_LOG(L"CurlDownLoader Code=%d\r\n", result);
    self->m_Timing.wait(kRetryWaitMs, self->m_Cancel);
    if (self->m_Cancel) return;
    result = self->m_Client.Start();
  }
  self->m_Transferring = false;

  bool success = true;
  const std::string expected = Md5FromUrl(self->m_Client.m_RealUrl);
  if (IsDigestText(expected)) {
    // Computed while the bytes were written: the target is not read again. A digest that
    // could not be computed (empty) confirms nothing and fails the check like a mismatch.
    const std::string& actual = self->m_Client.m_Md5;
    if (actual != expected) {
      self->Send(DL_CODE_MESSAGE, 0.0, L"curl文件md5校验失败");
      success = false;
      if (self->m_Retried) {
        self->Send(DL_CODE_FAIL, 0.0, kEngineLibCurl);
      } else {
        self->m_Retried = true;
        self->Send(DL_CODE_RETRY, 0.0, kEngineLibCurl);
      }
    }
  } else {
    self->Send(DL_CODE_MESSAGE, 0.0, L"curl获取url-md5失败");
  }
  if (success) self->Send(DL_CODE_SUCCESS, 0.0, kEngineLibCurl);
}
