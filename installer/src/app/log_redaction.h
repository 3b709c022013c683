// What the log file shows of the command line and the settings, without secrets: every
// value goes through Utils::MaskUserInfo (net/address_mask.h: the user info of an
// address or of "-proxy=user:password@host:port", and secret query values, become
// "***"), and the whole value of any option or settings key whose name contains
// "password" in any case, and of the proxy's user name ("ProxyUser"), becomes "***".
#pragma once

#include "net/address_mask.h"

#include <string>
#include <utility>
#include <vector>

class InstallerSettings;

using Utils::MaskUserInfo;
// One settings key and its value as the log shows them.
std::wstring RedactSetting(const std::wstring& key, const std::wstring& value);
// One argument of the command line ("-key=value" or a bare word).
std::wstring RedactArgument(const std::wstring& argument);
// The whole command line, split as the settings split it and joined again with blanks,
// each argument redacted and quoted when it holds a blank.
std::wstring RedactCommandLine(const std::wstring& commandLine);

// The settings as "key=value" lines for the log, each through RedactSetting. A new
// setting that may hold a secret is added here and is masked by its key's name.
std::vector<std::wstring> SettingsForLog(const InstallerSettings& settings);
