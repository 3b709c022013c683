// What the registry record and the folder box hand to the folder rules: a recorded
// install folder and uninstaller (REG_SZ values read up to their first NUL) and the text
// a user typed. Input: NUL-separated UTF-8 fields; the first byte holds the flags.
#include "fuzz_support.h"

#include "base/text.h"
#include "install/locations.h"
#include "install/registry.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t flags = input.Byte();
  std::vector<std::wstring> fields;
  const std::string rest = input.Rest();
  for (size_t start = 0; start <= rest.size() && fields.size() < 4;) {
    size_t end = rest.find('\0', start);
    if (end == std::string::npos) end = rest.size();
    fields.push_back(Utils::Utf8ToWide(rest.substr(start, end - start)));
    start = end + 1;
  }
  fields.resize(4);
  const std::wstring& folder = fields[0];
  const std::wstring& recorded = fields[1];
  const std::wstring& typed = fields[2];

  const std::wstring uninstaller = UninstallerPathFor(folder, recorded);
  FUZZ_CHECK(uninstaller == recorded || uninstaller.compare(0, folder.size(), folder) == 0);
  SkipUninstallRule(fields[3], recorded);

  DefaultDirInputs in;
  in.previousFolder = folder;
  in.previousUninstallerExists = flags & 1;
  in.consoleUserAdmin = flags & 2;
  in.tokenAdmin = flags & 4;
  in.appData = (flags & 8) ? L"" : L"C:\\Users\\u\\AppData\\Roaming";
  in.programFilesX86 = (flags & 16) ? L"" : L"C:\\Program Files (x86)";
  in.programFiles = L"C:\\Program Files";
  const std::wstring defaultDir = DefaultInstallDirFor(in);
  const std::wstring custom = CustomInstallDirFor(typed, flags & 32, defaultDir);
  JoinFolder(custom, kProductFolderName);

  std::vector<std::wstring> levels;
  if (FolderTreeLevels(typed, levels)) {
    FUZZ_CHECK(typed.size() <= kMaxPathBuffer);
    size_t previous = 0;
    for (const std::wstring& level : levels) {
      // Each level is a longer prefix of the path.
      FUZZ_CHECK(level.size() > previous && typed.compare(0, level.size(), level) == 0);
      previous = level.size();
    }
  }
  return 0;
}
