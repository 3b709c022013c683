// Process-wide resources of the toolkit: where skin files lie on disk, the skin archive
// that windows share once one of them has loaded it, and the text table.
// All of it is used on the UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "toolkit/archive/resource_archive.h"

namespace zvui {

// Folder used for skin files on disk (with a trailing separator). Defaults to the
// folder of the running program.
void SetResourcePath(const std::wstring& path);
std::wstring GetResourcePath();

// The archive reader type chosen at start-up (kArchiveType7z).
void SetArchiveType(int type);
int GetArchiveType();

// The skin archive that the first window loaded; later windows with the same source
// reuse it. Null until one is loaded.
std::shared_ptr<const ResourceArchive> GetSharedArchive();
void SetSharedArchive(std::shared_ptr<const ResourceArchive> archive);

// Texts by id: the decimal form of an id maps to a wide text; adding an id that is
// present replaces its text; a missing id reads as empty.
class TextTable {
 public:
  void Add(int id, const std::wstring& text);
  void Add(const std::wstring& key, const std::wstring& text);
  std::wstring Get(int id) const;
  std::wstring Get(const std::wstring& key) const;
  bool Has(int id) const;
  // The id's text, or the fallback when the table has none or only an empty one (a
  // language file without this text must not blank the control or the message).
  std::wstring Text(int id, const std::wstring& fallback) const;
  void Clear() { m_Texts.clear(); }
  size_t Count() const { return m_Texts.size(); }

 private:
  std::map<std::wstring, std::wstring> m_Texts;
};

TextTable& GetTextTable();

// GetTextTable().Text(id, fallback): a text the program shows, in the loaded language,
// or the built-in (Simplified Chinese) text when no language file has it.
std::wstring UiText(int id, const std::wstring& fallback);

}  // namespace zvui
