#include "app/language.h"

#include <json/json.h>

#include <memory>

#include "base/profile.h"
#include "base/system.h"
#include "base/text.h"
#include "toolkit/core/control.h"
#include "toolkit/core/resources.h"

namespace {

// The position is the language index, and DecodeLanguageText relies on 1 and 2 being the Chinese
// ones.
const wchar_t* const kTags[kLanguageCount] = {L"en-US", L"zh-CN", L"zh-TW"};

// Numbers and booleans convert to text, while an array or a non-empty object gives an empty string
// instead of an exception.
std::string MemberText(const Json::Value& element, const char* tag) {
  const Json::Value& member = element[tag];
  if (member.isNull() || !member.isConvertibleTo(Json::stringValue)) return std::string();
  return member.asString();
}

int MemberId(const Json::Value& element) {
  const Json::Value& id = element["id"];
  if (id.isNull() || !id.isConvertibleTo(Json::intValue)) return 0;
  return id.asInt();
}

void LoadElement(const Json::Value& element, int index, zvui::TextTable& table) {
  if (!element.isObject()) return;
  const std::string tag = Utils::WideToUtf8(kTags[index]);
  table.Add(MemberId(element), DecodeLanguageText(MemberText(element, tag.c_str())));
}

}  // namespace

const wchar_t* LanguageTagAt(int index) {
  return index >= 0 && index < kLanguageCount ? kTags[index] : nullptr;
}

std::wstring LanguageTagFor(bool hasSelector, int index) {
  const wchar_t* tag = hasSelector ? LanguageTagAt(index) : nullptr;
  return tag ? tag : L"";
}

// A known tag wins over the index: (0, "zh-TW") gives 2, (1, "fr-FR") gives 1, and (7, "") gives
// 0.
int ChooseLanguageIndex(int index, const std::wstring& tag) {
  for (int i = 0; !tag.empty() && i < kLanguageCount; ++i) {
    if (tag == kTags[i]) return i;
  }
  // An index outside the table has no texts to take: the first language stands in.
  return LanguageTagAt(index) ? index : 0;
}

int LanguageIndexForUiLanguage(unsigned langId) {
  constexpr unsigned kPrimaryChinese = 0x04;
  if ((langId & 0x3FF) != kPrimaryChinese) return 0;
  switch (langId >> 10) {
    case 0x01:  // Taiwan
    case 0x03:  // Hong Kong SAR
    case 0x05:  // Macao SAR
    case 0x1F:  // zh-Hant
      return 2;
    default:
      return 1;
  }
}

int InitialLanguageIndex(bool optionGiven, int optionIndex, const std::wstring& installedTag, unsigned uiLangId) {
  if (optionGiven) return LanguageTagAt(optionIndex) ? optionIndex : 0;
  for (int i = 0; !installedTag.empty() && i < kLanguageCount; ++i) {
    if (installedTag == kTags[i]) return i;
  }
  return LanguageIndexForUiLanguage(uiLangId);
}

std::wstring DecodeLanguageText(const std::string& bytes) { return Utils::Utf8ToWide(bytes); }

int LoadLanguageFile(const std::string* file, int index, const std::wstring& tag, zvui::TextTable& table) {
  if (!file || file->empty() || file->size() > kLanguageFileMaxBytes) return 0;
  // The file is read as a NUL-terminated text: anything after a NUL byte is not part of it.
  const std::string text = file->substr(0, file->find('\0'));
  const int chosen = ChooseLanguageIndex(index, tag);

  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return chosen;
    if (!root.isArray() && !root.isObject()) return chosen;
    for (const Json::Value& element : root) LoadElement(element, chosen, table);
  } catch (const std::exception&) {
    // A value of an unexpected type stops the load; what was loaded stays.
  }
  return chosen;
}

int LoadLanguage(int index, const std::wstring& tag) {
  const std::shared_ptr<const zvui::ResourceArchive> archive = zvui::GetSharedArchive();
  if (!archive) return 0;
  return LoadLanguageFile(archive->Find(kLanguageFileName), index, tag, zvui::GetTextTable());
}

std::wstring InstalledLanguageTag(const std::wstring& folder) {
  const std::wstring path = folder + Utils::PathSeparator() + L"config.ini";
  if (!Utils::FileExists(path)) return std::wstring();
  return Utils::ReadIniString(L"Install", L"Language", L"en-US", path, 260);
}

int ReadInstalledLanguage(const std::wstring& folder, zvui::Control* root) {
  const int index = LoadLanguage(0, InstalledLanguageTag(folder));
  zvui::ApplyTextTableToTree(root, zvui::GetTextTable());
  return index;
}
