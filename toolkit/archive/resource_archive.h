// The skin archive: a 7z archive unpacked entirely into memory when it is opened, so
// later lookups (one per image or layout, up to one per animation step) touch no file.
// Names are matched as whole paths, without regard to case, with "\" read as "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zvui {

class ResourceArchive {
 public:
  // Unpacks an archive held in memory (for example a module resource). False when the
  // bytes are not a readable 7z archive; the object is then empty.
  bool Open(const void* data, size_t size);
  // Reads the whole file and opens it as above.
  bool OpenFile(const std::wstring& path);

  bool IsOpen() const { return m_Open; }
  size_t Count() const { return m_Entries.size(); }

  // The unpacked bytes of an entry, or null when the archive has no such file (a normal
  // outcome: callers draw nothing or use a default).
  const std::string* Find(const std::wstring& name) const;
  bool Contains(const std::wstring& name) const { return Find(name) != nullptr; }

  // Entry names as stored in the archive, in archive order.
  std::vector<std::wstring> Names() const;

  // The lookup key of a name: "\" turned into "/", ASCII letters lower-cased.
  static std::wstring NormalizeName(const std::wstring& name);

 private:
  bool m_Open = false;
  std::vector<std::wstring> m_Names;
  std::map<std::wstring, std::string> m_Entries;  // normalised name -> bytes
};

// The archive reader used for skin packages (1: 7z, the only one built in).
constexpr int kArchiveType7z = 1;

}  // namespace zvui
