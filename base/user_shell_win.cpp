#include "user_shell.h"

#include "log.h"
#include "system.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

namespace Utils {
namespace {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (m_Pointer) m_Pointer->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return m_Pointer; }
  T* get() const { return m_Pointer; }
  T** out() { return &m_Pointer; }
  void** outVoid() { return reinterpret_cast<void**>(&m_Pointer); }

 private:
  T* m_Pointer = nullptr;
};

// The text type of the dispatch call comes from oleaut32, which the program does not
// import: it is loaded from the system folder on first use, by its full path.
struct OleAutomation {
  using Alloc = BSTR(WINAPI*)(const OLECHAR*, UINT);
  using Free = void(WINAPI*)(BSTR);
  Alloc alloc = nullptr;
  Free free = nullptr;

  static const OleAutomation& Get() {
    static const OleAutomation loaded = [] {
      OleAutomation functions;
      functions.alloc = reinterpret_cast<Alloc>(SystemFunction(L"oleaut32.dll", "SysAllocStringLen"));
      functions.free = reinterpret_cast<Free>(SystemFunction(L"oleaut32.dll", "SysFreeString"));
      if (!functions.alloc || !functions.free) functions = OleAutomation();
      return functions;
    }();
    return loaded;
  }
};

// A VARIANT holding text, or nothing (VT_EMPTY) for empty text.
class TextVariant {
 public:
  explicit TextVariant(const std::wstring& text) {
    m_Value.vt = VT_EMPTY;
    if (text.empty()) return;
    m_Value.vt = VT_BSTR;
    m_Value.bstrVal = OleAutomation::Get().alloc(text.data(), static_cast<UINT>(text.size()));
  }
  ~TextVariant() {
    if (m_Value.vt == VT_BSTR) OleAutomation::Get().free(m_Value.bstrVal);
  }
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
  VARIANT& get() { return m_Value; }
  BSTR text() const { return m_Value.vt == VT_BSTR ? m_Value.bstrVal : nullptr; }

 private:
  VARIANT m_Value = {};
};

// Walks the documented chain from the shell windows to the desktop's IShellDispatch2;
// *reached says how far it got, and the returned HRESULT why it stopped.
HRESULT FindDesktopShell(IShellDispatch2** shell, DesktopShellStep* reached) {
  *reached = DesktopShellStep::kShellWindows;
  if (!OleAutomation::Get().alloc) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  ComPtr<IShellWindows> windows;
  // Only the local server, the desktop's explorer: an object in this process would start
  // the file with this process's rights.
  HRESULT hr =
      CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.outVoid());
  if (FAILED(hr)) return hr;

  *reached = DesktopShellStep::kDesktopWindow;
  VARIANT empty = {};
  empty.vt = VT_EMPTY;
  long window = 0;
  ComPtr<IDispatch> desktop;
  hr = windows->FindWindowSW(&empty, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.out());
  if (hr != S_OK || !desktop.get()) return FAILED(hr) ? hr : E_FAIL;  // S_FALSE: no desktop window

  *reached = DesktopShellStep::kBrowser;
  ComPtr<IServiceProvider> services;
  hr = desktop->QueryInterface(IID_IServiceProvider, services.outVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IShellBrowser> browser;
  hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.outVoid());
  if (FAILED(hr)) return hr;

  *reached = DesktopShellStep::kActiveView;
  ComPtr<IShellView> view;
  hr = browser->QueryActiveShellView(view.out());
  if (FAILED(hr) || !view.get()) return FAILED(hr) ? hr : E_FAIL;

  *reached = DesktopShellStep::kBackground;
  ComPtr<IDispatch> background;
  hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.outVoid());
  if (FAILED(hr)) return hr;

  *reached = DesktopShellStep::kFolderView;
  ComPtr<IShellFolderViewDual> folderView;
  hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.outVoid());
  if (FAILED(hr)) return hr;

  *reached = DesktopShellStep::kApplication;
  ComPtr<IDispatch> application;
  hr = folderView->get_Application(application.out());
  if (FAILED(hr) || !application.get()) return FAILED(hr) ? hr : E_FAIL;

  *reached = DesktopShellStep::kShellDispatch;
  hr = application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(shell));
  if (FAILED(hr)) return hr;
  *reached = DesktopShellStep::kAnswered;
  return S_OK;
}

}  // namespace

ShellStartResult StartAsUser(const ShellStart& start) {
  // The caller's thread may have COM in either model already; then it is used as it is.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ShellStartResult result;
  {
    ComPtr<IShellDispatch2> shell;
    result.error = FindDesktopShell(shell.out(), &result.reached);
    result.route = ChooseShellRoute(result.reached);
    if (result.route == ShellRoute::kDesktopShell) {
      TextVariant file(start.file), arguments(start.arguments), folder(start.folder), operation(L"open");
      VARIANT show = {};
      show.vt = VT_I4;
      show.lVal = start.show;
      result.error = shell->ShellExecute(file.text(), arguments.get(), folder.get(), operation.get(), show);
      result.started = SUCCEEDED(result.error);
    }
  }
  if (result.route == ShellRoute::kDirect) {
    const HINSTANCE started =
        ShellExecuteW(nullptr, L"open", start.file.c_str(), start.arguments.empty() ? nullptr : start.arguments.c_str(),
                      start.folder.empty() ? nullptr : start.folder.c_str(), start.show);
    result.started = reinterpret_cast<INT_PTR>(started) > 32;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  ZV_LOG(L"starting \"%ls\" %ls\r\n", start.file.c_str(), DescribeShellStart(result).c_str());
  return result;
}

}  // namespace Utils
