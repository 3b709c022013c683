// The one-line diagnosis of a failed download (DL_CODE_FAIL) that the main window reports
// to the analytics service: the error, then the free space and writability of the
// package's folder, then the network state.
#pragma once

#include <string>

struct DownloadFailureFacts {
  long code = 0;             // the notification's value, truncated
  std::wstring message;      // the notification's text
  double freeGigabytes = 0;  // available to the user on the package's drive; 0 when unknown
  bool writable = false;     // a file can be made at the package path
  int networkState = 0;      // Utils::CheckNetwork
};

// "1.code=…；2.msg=…；3.缓存磁盘容量=….G；4.缓存读写权限=…；5.服务器连接状态code=…", at most
// 199 characters.
std::wstring DownloadFailureText(const DownloadFailureFacts& facts);

// The facts for a failure with this value and text, the package to be saved at
// packagePath: the free space of its drive, the writability probe of the path (which
// deletes a file there) and the network state (COM must be initialised on the thread).
DownloadFailureFacts GatherDownloadFailureFacts(double value, const std::wstring& text,
                                                const std::wstring& packagePath);
