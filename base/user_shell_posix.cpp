#include "user_shell.h"

#include "log.h"

namespace Utils {

// The native build has no desktop shell and starts nothing: a real failure, not a
// pretended start.
ShellStartResult StartAsUser(const ShellStart& start) {
  ShellStartResult result;
  result.error = -1;
  ZV_LOG(L"starting \"%ls\" %ls\r\n", start.file.c_str(), DescribeShellStart(result).c_str());
  return result;
}

}  // namespace Utils
