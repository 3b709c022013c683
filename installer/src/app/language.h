// The installer's three interface languages: texts loaded from the optional member
// "language.json" of the skin archive into the toolkit's text table, the language of an
// installed product (its "config.ini"), and the tag handed to the package.
//
// The file is JSON in UTF-8 (at most 4 MiB): an array (or an object, whose member values
// are read as the elements) of objects, each with an integer "id" and one string per tag.
// A skin without the file loads nothing: the layouts keep their own texts and the program
// its built-in ones (zvui::UiText); a layout without a language selector gives the
// package no language switch.
// UI thread only (the text table and the shared archive are the UI thread's).
#pragma once

#include <cstddef>
#include <string>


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
// One text of the file as the interface shows it: its UTF-8 decoded straight to wide
// text, whatever the language and the system's code page (a detour through the ANSI code
// page would turn Traditional Chinese into question marks on a Simplified Chinese or a
// Western system). Bytes that are not UTF-8 become U+FFFD.
std::wstring DecodeLanguageText(const std::string& bytes);

// The language a user interface language (a Windows LANGID) reads best: Traditional
// Chinese for Taiwan, Hong Kong, Macao and neutral Traditional Chinese, Simplified
// Chinese for any other Chinese, English for everything else.
int LanguageIndexForUiLanguage(unsigned langId);
// The language the window starts in: "-language=" when the command line gave it (an
// index outside the table gives 0), else the installed product's tag when it names one
// of the table, else the user's interface language.
int InitialLanguageIndex(bool optionGiven, int optionIndex, const std::wstring& installedTag, unsigned uiLangId);
// The user's interface language (GetUserDefaultUILanguage). Win32 only.
unsigned UserUiLanguage();

// Loads the texts of the chosen language from the bytes of the language file (null when
// the archive has none) into the table. Returns 0 when there is no usable file (missing,
// empty, larger than 4 MiB); otherwise the chosen index, also when the text is not JSON
// (then nothing is loaded). Elements that are not objects are skipped; a missing text
// is loaded as empty, a missing "id" as 0. Never throws.
int LoadLanguageFile(const std::string* file, int index, const std::wstring& tag, zvui::TextTable& table);

// LoadLanguageFile on the skin archive the windows share, into the toolkit's table.
int LoadLanguage(int index, const std::wstring& tag);

// The "Language" of section "Install" in "config.ini" of the product's folder ("en-US"
// when the key is missing); empty when the folder has no "config.ini".
std::wstring InstalledLanguageTag(const std::wstring& folder);
// Loads the installed product's language, gives the controls of the root's tree (when
// given) their texts again and lays it out, so that changed texts take their room.
// Returns the language index.
int ReadInstalledLanguage(const std::wstring& folder, zvui::Control* root = nullptr);
