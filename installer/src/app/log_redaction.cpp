#include "app/log_redaction.h"

#include "app/settings.h"
#include "base/cmdline.h"
#include "net/address_mask.h"
#include "net/proxy.h"

#include <cwctype>

namespace {

constexpr const wchar_t* kMask = L"***";

// Lets names match in any letter case; the output keeps the name as it was written.
std::wstring Lower(const std::wstring& name) {
  std::wstring lower;
  for (wchar_t c : name) lower += static_cast<wchar_t>(std::towlower(c));
  return lower;
}

// A password, or the user name a proxy is asked with: both are proxy credentials.
bool NameHoldsSecret(const std::wstring& name) {
  const std::wstring lower = Lower(name);
  return lower.find(L"password") != std::wstring::npos || lower == L"proxyuser" || lower == L"-proxyuser";
}

// Quotes keep an empty argument, or one with a blank, recognizable as a single argument in the
// joined line.
std::wstring Quoted(const std::wstring& argument) {
  if (argument.find_first_of(L" \t") == std::wstring::npos && !argument.empty()) return argument;
  return L"\"" + argument + L"\"";
}

}  // namespace

std::wstring RedactSetting(const std::wstring& key, const std::wstring& value) {
  if (NameHoldsSecret(key)) return key + L"=" + (value.empty() ? L"" : kMask);
  return key + L"=" + Utils::MaskUserInfo(value);
}

std::wstring RedactArgument(const std::wstring& argument) {
  const size_t eq = argument.find(L'=');
  if (argument.empty() || argument[0] != L'-' || eq == std::wstring::npos) return Utils::MaskUserInfo(argument);
  return RedactSetting(argument.substr(0, eq), argument.substr(eq + 1));
}

std::wstring RedactCommandLine(const std::wstring& commandLine) {
  std::wstring result;
  for (const std::wstring& argument : Utils::SplitCommandLine(commandLine)) {
    if (!result.empty()) result += L' ';
    result += Quoted(RedactArgument(argument));
  }
  return result;
}

std::vector<std::wstring> SettingsForLog(const InstallerSettings& s) {
  const auto flag = [](bool b) { return std::wstring(b ? L"true" : L"false"); };
  const std::vector<std::pair<std::wstring, std::wstring>> pairs = {
      {L"DownloadUrl", s.m_DownloadUrl},
      {L"DownloadType", std::to_wstring(s.m_DownloadType)},
      {L"IsCheckNet", flag(s.m_IsCheckNet)},
      {L"IsEnableAppSensors", flag(s.m_IsEnableAppSensors)},
      {L"DlAppNameSuffix", s.m_DlAppNameSuffix},
      {L"m_DlAppVersion", s.m_DlAppVersion},
      {L"DownloadScale", std::to_wstring(s.m_DownloadScale)},
      {L"InstCmd", s.m_InstCmd},
      {L"AnalyticsUrl", s.m_AnalyticsUrl},
      {L"Language", std::to_wstring(s.m_Language)},
      {L"ModuleName", s.m_ModuleName},
      {L"Proxy", s.m_Proxy},
      {L"ProxyUser", s.m_ProxyUser},
      {L"ProxyPassword", s.m_ProxyPassword},
  };
  std::vector<std::wstring> lines;
  // Every pair goes through the redaction, so a setting added to the list is masked by its name or
  // as an address without further code.
  for (const auto& pair : pairs) lines.push_back(RedactSetting(pair.first, pair.second));
  return lines;
}
