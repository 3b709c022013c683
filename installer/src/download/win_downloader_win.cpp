/*
 * Downloads one file per run: Start() wakes the worker, and Run() blocks in URLDownloadToFileW
 * while the service calls back on the same thread. OnResponse leaves the HTTP status in
 * m_HttpStatus, OnProgress turns byte counts into events and answers the cancel flag, and
 * CheckedResult merges status, service result and file check into one HRESULT. Run() retries on
 * that value and sends the final event after clearing m_Running.
 */
#include "win_downloader.h"

#include "download/url_escape.h"
#include "base/log.h"
#include "base/system.h"

CWinDownloader::CBindCallback::~CBindCallback() {
  m_Cancel = true;
  m_Callback = nullptr;
}

STDMETHODIMP CWinDownloader::CBindCallback::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // The service finds the HTTP hook through this query. Without this branch OnResponse would not
  // be called, m_HttpStatus would stay 0 and CheckedResult could not tell an error page from the
  // package.
  if (IsEqualIID(riid, IID_IHttpNegotiate)) {
    *object = static_cast<IHttpNegotiate*>(&m_Negotiate);
    return S_OK;
  }
  *object = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CWinDownloader::CBindCallback::CHttpNegotiate::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IHttpNegotiate) || IsEqualIID(riid, IID_IUnknown)) {
    *object = static_cast<IHttpNegotiate*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CWinDownloader::CBindCallback::CHttpNegotiate::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                                                LPWSTR* additionalHeaders) {
  if (additionalHeaders) *additionalHeaders = nullptr;
  return S_OK;
}

STDMETHODIMP CWinDownloader::CBindCallback::CHttpNegotiate::OnResponse(DWORD responseCode, LPCWSTR, LPCWSTR,
                                                                      LPWSTR* additionalRequestHeaders) {
  if (additionalRequestHeaders) *additionalRequestHeaders = nullptr;
  m_Owner->m_HttpStatus = responseCode;
  return S_OK;
}

// The service's own failure wins, then the HTTP status, then the missing file. S_OK with status
// 404 becomes 0x80190194; status 0, when no response was seen, goes on to the file check.
HRESULT CWinDownloader::CheckedResult(HRESULT serviceResult, DWORD httpStatus, bool fileWritten) {
  if (serviceResult != S_OK) return serviceResult;
  // The code field of an HRESULT has 16 bits; a larger status would spill into the facility bits.
  if (httpStatus >= 400 && httpStatus <= 0xFFFF) return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_HTTP, httpStatus);
  if (!fileWritten) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return S_OK;
}

STDMETHODIMP_(ULONG) CWinDownloader::CBindCallback::AddRef() { return 0; }
STDMETHODIMP_(ULONG) CWinDownloader::CBindCallback::Release() { return 0; }

STDMETHODIMP CWinDownloader::CBindCallback::OnStartBinding(DWORD, IBinding* binding) {
  m_Binding = binding;
  return E_NOTIMPL;
}

STDMETHODIMP CWinDownloader::CBindCallback::GetPriority(LONG*) { return E_NOTIMPL; }
STDMETHODIMP CWinDownloader::CBindCallback::OnLowResource(DWORD) { return E_NOTIMPL; }

STDMETHODIMP CWinDownloader::CBindCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR) {
  if (m_Cancel) return E_ABORT;
  // A maximum of 0 means the size is not known: no fraction can be formed, and S_OK lets the
  // transfer go on.
  if (progressMax == 0) return S_OK;
  if (m_Callback) {
    // Both counts become double before the division, so 512 of 2048 gives 0.25, where integer
    // division would give 0.
    m_Callback(DL_CODE_PROGRESS, static_cast<double>(static_cast<uint32_t>(progress)) /
                                     static_cast<double>(static_cast<uint32_t>(progressMax)),
               L"");
  }
  return S_OK;
}

STDMETHODIMP CWinDownloader::CBindCallback::OnStopBinding(HRESULT, LPCWSTR) { return E_NOTIMPL; }

STDMETHODIMP CWinDownloader::CBindCallback::GetBindInfo(DWORD*, BINDINFO* bindInfo) {
  if (bindInfo) bindInfo->dwCodePage = CP_UTF8;
  return E_NOTIMPL;
}

STDMETHODIMP CWinDownloader::CBindCallback::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) {
  return E_NOTIMPL;
}
STDMETHODIMP CWinDownloader::CBindCallback::OnObjectAvailable(REFIID, IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CWinDownloader::CBindCallback::GetBindInfoEx(DWORD*, BINDINFO*, DWORD*, DWORD*) {
  return E_NOTIMPL;
}

CWinDownloader::CWinDownloader(DownloadCallback callback, const std::wstring& url,
                               const std::wstring& savePath)
    : m_Callback(std::move(callback)), m_SavePath(savePath), m_Url(url) {
  m_Thread.emplace(this, L"ABDEF", &CWinDownloader::urlDownloadThreadFun);
}

CWinDownloader::~CWinDownloader() {
  // Stop a running transfer before waiting for the worker: the service ends the
  // transfer at its next progress call and the worker sends nothing more.
  m_BindCallback.m_Cancel = true;
  // The worker must end before the members do: m_Running and m_Timing are declared after m_Thread,
  // so they would be destroyed first while Run() still uses them.
  m_Thread.reset();
}

bool CWinDownloader::Start() {
  // During a run, and on the worker itself (from inside the callback), there is nothing
  // to start: the worker cannot wait for itself.
  if (m_Running || m_Thread->IsCurrent()) return false;
  // False on the first Start(), which uses the worker made by the constructor.
  if (m_Resumed) {
    // The earlier run has sent its last event; its worker returns soon.
    m_Thread.reset();
    m_Thread.emplace(this, L"ABDEF", &CWinDownloader::urlDownloadThreadFun);
  }
  // OnProgress calls this copy directly, without going through Send().
  m_BindCallback.m_Callback = m_Callback;
  // Set before Resume(): a quick worker may clear it before Resume() returns, and setting it
  // afterwards would leave it true and block later starts.
  m_Running = true;
  m_Resumed = true;
  if (!m_Thread->Resume()) {
    // m_Resumed stays true, so the next Start() builds a new worker.
    m_Running = false;
    return false;
  }
  return true;
}

void CWinDownloader::urlDownloadThreadFun(void* self) { static_cast<CWinDownloader*>(self)->Run(); }

void CWinDownloader::Send(int code, double value, const wchar_t* text) {
  if (m_BindCallback.m_Cancel) return;
  if (m_Callback) m_Callback(code, value, text);
}

void CWinDownloader::Run() {
  const HRESULT com = CoInitialize(nullptr);
  Send(DL_CODE_START, 1.0, L"");
  if (m_SavePath.empty()) Send(DL_CODE_FAIL, 1.0, L"");

  const std::wstring address = SystemDownloadAddress(m_Url);
  HRESULT result = E_FAIL;
  int attempt = 0;
  while (attempt < kAttempts && !m_BindCallback.m_Cancel) {
    ++attempt;
    // Without this reset, a 500 from one attempt would also fail a later attempt that got no HTTP
    // response.
    m_BindCallback.m_HttpStatus = 0;
    result = URLDownloadToFileW(nullptr, address.c_str(), m_SavePath.c_str(), 0, &m_BindCallback);
    result = CheckedResult(result, m_BindCallback.m_HttpStatus, !m_SavePath.empty() && Utils::FileExists(m_SavePath));
    if (result == S_OK) break;
    ZV_LOG(L"URLDownloadToFileW failed: 0x%08lX (attempt %d)\r\n", static_cast<unsigned long>(result), attempt);
    m_Timing.wait(kRetryWaitMs, m_BindCallback.m_Cancel);
  }

  // The run is over before its last event, so that the owner may start a new one as soon
  // as it learns the outcome.
  m_Running = false;
  if (result == S_OK) {
    Send(DL_CODE_SUCCESS, 0.0, kEngineUrlDownload);
  } else {
    // HRESULT is signed, so failures arrive as negative numbers: 0x80190194 is sent as
    // -2145844844.
    Send(DL_CODE_FAIL, static_cast<double>(result), kEngineUrlDownload);
  }
  // S_FALSE, when COM was already initialised on the thread, must be balanced as well; SUCCEEDED
  // covers both.
  if (SUCCEEDED(com)) CoUninitialize();
}
