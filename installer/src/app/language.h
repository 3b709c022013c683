// The installer's three interface languages: texts loaded from the optional member
// "language.json" of the skin archive into the toolkit's text table, the language of an
// installed product (its "config.ini"), and the tag handed to the package.
//
// The file is JSON in UTF-8 (at most 4 MiB): an array (or an object, whose member values
// are read as the elements) of objects, each with an integer "id" and one string per tag.
// The shipped skin has no such file and no language selector: nothing is loaded, the
// layouts keep their own texts and the package gets no language switch.
// UI thread only (the text table and the shared archive are the UI thread's).
#pragma once

#include <cstddef>
#include <string>

#include "base/text.h"

namespace zvui {
class Control;
class TextTable;
}  // namespace zvui

constexpr int kLanguageCount = 3;
constexpr const wchar_t* kLanguageFileName = L"language.json";
constexpr size_t kLanguageFileMaxBytes = 4194304;

// "en-US", "zh-CN", "zh-TW" for 0, 1, 2; null for any other index.
const wchar_t* LanguageTagAt(int index);
// The tag the package gets for the selector's index: empty without a selector or for an
// index outside the table (the package then gets no "-inslang=").
std::wstring LanguageTagFor(bool hasSelector, int index);

// The index a load uses: that of a tag equal to one of the table (case-sensitive);
// otherwise the given index, or 0 when the table has no such index.
int ChooseLanguageIndex(int index, const std::wstring& tag);
// One text of the file as the interface shows it. The Chinese texts are decoded from
// UTF-8 and pass through the code page, as on a system that uses it; the English text's
// bytes are read in the code page as they stand.
std::wstring DecodeLanguageText(const std::string& bytes, int index, unsigned codePage);

// Loads the texts of the chosen language from the bytes of the language file (null when
// the archive has none) into the table. Returns 0 when there is no usable file (missing,
// empty, larger than 4 MiB); otherwise the chosen index, also when the text is not JSON
// (then nothing is loaded). Elements that are not objects are skipped; a missing text
// is loaded as empty, a missing "id" as 0. Never throws.
int LoadLanguageFile(const std::string* file, int index, const std::wstring& tag, zvui::TextTable& table,
                     unsigned codePage = Utils::kCodePageAnsi);

// LoadLanguageFile on the skin archive the windows share, into the toolkit's table.
int LoadLanguage(int index, const std::wstring& tag);

// The "Language" of section "Install" in "config.ini" of the product's folder ("en-US"
// when the key is missing); empty when the folder has no "config.ini".
std::wstring InstalledLanguageTag(const std::wstring& folder);
// Loads the installed product's language and lays the root control out again (when
// given) so that changed texts take their room. Returns the language index.
int ReadInstalledLanguage(const std::wstring& folder, zvui::Control* root = nullptr);
