// The installer's exit codes. A run with the window ends with 0 (or -1); an unattended
// run ("-silent") ends with the code of the way its job ended.
#pragma once

enum InstallerExitCode : int {
  kExitSuccess = 0,
  kExitAnotherInstaller = -1,   // another installer holds the instance lock
  kExitBadCommandLine = 1,      // "-instdir=" is not a full path, or too long for the package
  kExitDownloadFailed = 2,      // the download failed after its retries (or the network check)
  kExitSignatureRefused = 3,    // the package's signature or publisher was refused
  kExitPackageFailed = 4,       // the package could not run, reported a failure, or ended without a
                                // status and with an exit code other than 0, 3010 and 1641
  kExitDiskFull = 5,            // the folder's drive has less than 1 GiB free
  kExitNoRights = 6,            // the folder cannot be created or written
  kExitUninstallFailed = 7,     // the previous installation's uninstaller failed or is running
};

// A short name for the log: "success", "download failed", ...
inline const wchar_t* ExitCodeName(int code) {
  switch (code) {
    case kExitSuccess: return L"success";
    case kExitAnotherInstaller: return L"another installer is running";
    case kExitBadCommandLine: return L"bad command line";
    case kExitDownloadFailed: return L"download failed";
    case kExitSignatureRefused: return L"signature refused";
    case kExitPackageFailed: return L"package failed";
    case kExitDiskFull: return L"disk full";
    case kExitNoRights: return L"no rights";
    case kExitUninstallFailed: return L"uninstall failed";
    default: return L"unknown";
  }
}
