// CWinDownloader (Win32 only): hands the whole download to the system's URL download
// service (URLDownloadToFileW), up to three attempts one second apart, no digest check.
//
// Threads: the worker "ABDEF" initialises COM, sends every event and is the only thread
// that calls the service; the bind-status callback runs on it, inside the service call.
// Start() resumes the worker; while a run is going on a further Start() has no effect,
// and a Start() after a run has ended (the user's new attempt after DL_CODE_FAIL, or a
// new install after a failed one) runs the download once more on a fresh worker.
// Destruction sets the cancel flag (the service abandons the transfer at its next
// progress call, the retry wait ends early, no further events are sent) and waits for
// the worker; it must not run on the worker itself.
#pragma once

#include "download/download_timing.h"
#include "download/downloader.h"
#include "base/thread.h"

#include <windows.h>
#include <urlmon.h>

#include <atomic>
#include <optional>
#include <string>

class CWinDownloader : public CDownloader {
 public:
  static constexpr int kAttempts = 3;
  static constexpr uint32_t kRetryWaitMs = 1000;

  // The service's callback object. It lives inside the downloader, so it counts no
  // references. Its one other interface, IHttpNegotiate, tells it the HTTP status: the
  // service reports an error page (404, 500) as a successful download otherwise.
  class CBindCallback : public IBindStatusCallbackEx {
   public:
    class CHttpNegotiate : public IHttpNegotiate {
     public:
      explicit CHttpNegotiate(CBindCallback* owner) : m_Owner(owner) {}
      STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
      STDMETHOD_(ULONG, AddRef)() override { return 0; }
      STDMETHOD_(ULONG, Release)() override { return 0; }
      STDMETHOD(BeginningTransaction)(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additionalHeaders) override;
      STDMETHOD(OnResponse)(DWORD responseCode, LPCWSTR responseHeaders, LPCWSTR requestHeaders,
                            LPWSTR* additionalRequestHeaders) override;

     private:
      CBindCallback* m_Owner;
    };

    CBindCallback() = default;
    virtual ~CBindCallback();

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(OnStartBinding)(DWORD reserved, IBinding* binding) override;
    STDMETHOD(GetPriority)(LONG* priority) override;
    STDMETHOD(OnLowResource)(DWORD reserved) override;
    STDMETHOD(OnProgress)(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR statusText) override;
    STDMETHOD(OnStopBinding)(HRESULT result, LPCWSTR error) override;
    STDMETHOD(GetBindInfo)(DWORD* bindFlags, BINDINFO* bindInfo) override;
    STDMETHOD(OnDataAvailable)(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHOD(OnObjectAvailable)(REFIID riid, IUnknown* object) override;
    STDMETHOD(GetBindInfoEx)(DWORD* bindFlags, BINDINFO* bindInfo, DWORD* bindFlags2, DWORD* reserved) override;

    DownloadCallback m_Callback;
    std::atomic<bool> m_Cancel{false};
    IBinding* m_Binding = nullptr;
    // The last HTTP status of the current attempt (0 before any response).
    std::atomic<DWORD> m_HttpStatus{0};
    CHttpNegotiate m_Negotiate{this};
  };

  // The HRESULT of an attempt that the service reported as S_OK: a failure when the
  // server answered with an HTTP error status (FACILITY_HTTP with the status, as
  // HTTP_E_STATUS_NOT_FOUND) or when no file was written.
  static HRESULT CheckedResult(HRESULT serviceResult, DWORD httpStatus, bool fileWritten);

  CWinDownloader(DownloadCallback callback, const std::wstring& url, const std::wstring& savePath);
  ~CWinDownloader() override;

  bool Start() override;
  // Replaces the retry wait (tests); call before Start().
  void SetTiming(const DownloadTiming& timing) { m_Timing = timing; }

 private:
  static void urlDownloadThreadFun(void* self);
  void Run();
  void Send(int code, double value, const wchar_t* text);

  CBindCallback m_BindCallback;
  DownloadCallback m_Callback;
  std::wstring m_SavePath;
  std::wstring m_Url;
  // Held in place for the downloader's whole life; a new run after an ended one builds a
  // fresh worker in the same place.
  std::optional<Utils::Thread> m_Thread;
  bool m_Resumed = false;
  std::atomic<bool> m_Running{false};
  DownloadTiming m_Timing = DownloadTiming::System();
};
