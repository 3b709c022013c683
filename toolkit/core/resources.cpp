/*
 * Holds the process-wide settings, shared archive and text table in one static object that the
 * free functions here reach through G(). Nothing locks it, so callers must stay on one thread.
 * Lookups in the text table return copies, so a later Add does not change a text already fetched.
 */
#include "toolkit/core/resources.h"

#include "base/system.h"

namespace zvui {

namespace {
struct Globals {
  std::wstring resourcePath;
  bool pathSet = false;
  int archiveType = kArchiveType7z;
  std::shared_ptr<const ResourceArchive> archive;
  TextTable texts;
};

Globals& G() {
  static Globals globals;
  return globals;
}
}  // namespace

void SetResourcePath(const std::wstring& path) {
  // An empty path is stored without a separator but still counts as set, so GetResourcePath then
  // returns an empty string, not the program's folder.
  G().resourcePath = path;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') G().resourcePath += Utils::PathSeparator();
  G().pathSet = true;
}

std::wstring GetResourcePath() {
  if (!G().pathSet) {
    // The default is worked out on each call and not stored, so a later SetResourcePath still
    // takes effect.
    std::wstring folder = Utils::PathFolder(Utils::GetModulePath());
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += Utils::PathSeparator();
    return folder;
  }
  return G().resourcePath;
}

void SetArchiveType(int type) { G().archiveType = type; }
int GetArchiveType() { return G().archiveType; }

std::shared_ptr<const ResourceArchive> GetSharedArchive() { return G().archive; }
void SetSharedArchive(std::shared_ptr<const ResourceArchive> archive) { G().archive = std::move(archive); }

// Number and string keys share one map: id 7 and key "7" are the same entry, while "07" is
// another.
void TextTable::Add(int id, const std::wstring& text) { m_Texts[std::to_wstring(id)] = text; }
void TextTable::Add(const std::wstring& key, const std::wstring& text) { m_Texts[key] = text; }

std::wstring TextTable::Get(int id) const { return Get(std::to_wstring(id)); }
std::wstring TextTable::Get(const std::wstring& key) const {
  auto it = m_Texts.find(key);
  return it == m_Texts.end() ? std::wstring() : it->second;
}
bool TextTable::Has(int id) const { return m_Texts.count(std::to_wstring(id)) != 0; }

std::wstring TextTable::Text(int id, const std::wstring& fallback) const {
  auto it = m_Texts.find(std::to_wstring(id));
  return it == m_Texts.end() || it->second.empty() ? fallback : it->second;
}

TextTable& GetTextTable() { return G().texts; }

std::wstring UiText(int id, const std::wstring& fallback) { return G().texts.Text(id, fallback); }

}  // namespace zvui
