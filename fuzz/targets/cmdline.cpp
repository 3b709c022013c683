// The command-line splitter and the option rules on top of it. Arguments quoted by the
// rules' own inverse must come back unchanged, whatever they hold.
#include "fuzz_support.h"

#include "app/settings.h"
#include "base/cmdline.h"
#include "base/text.h"

#include <vector>

namespace {

// The quoting that the splitter undoes: quotes around an argument with blanks or quotes
// (or an empty one), backslashes doubled before a quote and at the closing quote.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring line = Utils::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<std::wstring> args = Utils::SplitCommandLine(line);
  FUZZ_CHECK(line.empty() == args.empty());
  size_t characters = 0;
  for (const std::wstring& arg : args) characters += arg.size();
  FUZZ_CHECK(characters <= line.size());
  InstallerSettings::SplitArguments(line);

  // Round trip of every argument after the program name.
  if (args.size() < 2) return 0;
  std::wstring rebuilt = L"program.exe";
  for (size_t i = 1; i < args.size(); ++i) rebuilt += L" " + Quote(args[i]);
  const std::vector<std::wstring> again = Utils::SplitCommandLine(rebuilt);
  FUZZ_CHECK(again.size() == args.size());
  for (size_t i = 1; i < args.size(); ++i) FUZZ_CHECK(again[i] == args[i]);
  return 0;
}
