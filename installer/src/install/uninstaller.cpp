/*
 * Splits the uninstaller's output into lines and turns those it knows into callback events, while
 * the return value tells the reading loop whether a terminal status was among them. The destructor
 * joins the worker, which runs on this object's members.
 */
#include "uninstaller.h"

#include "install/child_process.h"
#include "base/thread.h"

using namespace StatusProtocol;

CUninstaller::CUninstaller(DownloadCallback callback, const std::wstring& copyPath,
                           const std::wstring& uninstallFolder)
    : m_Callback(std::move(callback)), m_CopyPath(copyPath), m_UninstallFolder(uninstallFolder) {}

CUninstaller::~CUninstaller() {
  // There is no thread if Start() was never called.
  if (m_Thread) m_Thread->Join();
}

void CUninstaller::Send(int code, double value, const std::wstring& text) {
  if (m_Callback) m_Callback(code, value, text.c_str());
}

// Each chunk is parsed by itself, and no rest of a line is kept for the next call. Apart from
// m_CodePage, which affects how later chunks are decoded, nothing carries over.
int CUninstaller::Parse(const std::wstring& chunk) {
  int result = kParseNone;
  for (const std::wstring& line : SplitLines(chunk)) {
    if (line.compare(0, 9, L"Progress=") == 0) {
      Send(UNIST_CODE_PROGRESS, ReadDouble(line.substr(9)));
    } else if (line.compare(0, 6, L"Error=") == 0) {
      Send(UNIST_CODE_ERROR, 0.0, TextValue(line, 6));
      result = kParseFailure;
    } else if (line.compare(0, 6, L"State=") == 0) {
      const std::wstring state = Trim(TextValue(line, 6));
      if (state == L"Success") {
        Send(UNIST_CODE_SUCCESS, 0.0);
        result = kParseSuccess;
      } else if (state == L"Fail") {
        Send(UNIST_CODE_ERROR, 0.0, L"安装包卸载失败");
        result = kParseFailure;
      }
    } else if (line.compare(0, 7, L"Encode=") == 0) {
      // Only the two names count here; a number means the system code page.
      m_CodePage = Trim(TextValue(line, 7)) == L"UTF8" ? 65001 : 0;
    }
  }
  return result;
}
