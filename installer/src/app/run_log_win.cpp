#include "app/run_log.h"

#include "app/log_redaction.h"
#include "app/settings.h"
#include "base/log.h"
#include "base/log_file.h"
#include "base/system.h"

namespace {

// Never destroyed: a worker that logs late meets a closed file, not a freed one.
Utils::LogFile& RunLogFile() {
  static Utils::LogFile* file = new Utils::LogFile;
  return *file;
}

}  // namespace

void OpenRunLog(const RunOptions& options, const std::wstring& commandLine) {
  if (options.logOff) return;
  const std::wstring path = options.logPath.empty() ? DefaultLogPath(Utils::TemporaryFolder()) : options.logPath;
  if (!RunLogFile().Open(path)) return;
  Utils::SetLogFile(&RunLogFile());
  ZV_FILE_LOG(true, L"ZelvanPDF编辑器 installer %ls, %ls run\r\n", Settings().m_AppVersion.c_str(),
              options.silent ? L"unattended" : L"window");
  ZV_FILE_LOG(true, L"command line: %ls\r\n", RedactCommandLine(commandLine).c_str());
  const std::wstring settingsFile = Utils::PathFolder(Utils::GetModulePath()) + L"\\KorvelInstallerConfig.ini";
  ZV_FILE_LOG(true, L"settings file: %ls (%ls)\r\n", settingsFile.c_str(),
              Utils::FileExists(settingsFile) ? L"read" : L"none");
  for (const std::wstring& line : SettingsForLog(Settings())) ZV_FILE_LOG(true, L"setting %ls\r\n", line.c_str());
}

void CloseRunLog(int exitCode, const wchar_t* meaning) {
  if (!Utils::GetLogFile()) return;
  ZV_FILE_LOG(true, L"result: exit code %d (%ls)\r\n", exitCode, meaning);
  Utils::SetLogFile(nullptr);
  RunLogFile().Close();
}
