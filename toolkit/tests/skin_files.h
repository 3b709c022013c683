// Access to the real skin for the tests: the packed archive and the layout sources.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "base/text.h"

namespace zvtest {

inline std::wstring SkinArchivePath() { return Utils::Utf8ToWide(ZV_SKIN_ARCHIVE_FILE); }

inline std::string ReadSkinLayout(const std::string& name) {
  std::ifstream in(std::string(ZV_SKIN_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace zvtest
