// Small helpers shared by the fuzz targets: a failed check that the fuzzer reports as a
// crash, a reader that takes typed values off the front of an input, and a private
// scratch folder for targets whose parser reads a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// A broken property is a finding like a crash: abort() is what libFuzzer and the
// replay both report.
#define FUZZ_CHECK(cond)                                                          \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

namespace fuzz {

// Takes values off the front of the input; past its end every value is zero or empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

  size_t Left() const { return m_Size - m_Pos; }
  uint8_t Byte() { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }
  bool Bool() { return Byte() & 1; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  uint64_t U64() { return (static_cast<uint64_t>(U32()) << 32) | U32(); }
  // A text of up to 255 bytes: one length byte, then the bytes.
  std::string Text() { return Bytes(Byte()); }
  std::string Bytes(size_t n) {
    if (n > Left()) n = Left();
    std::string s(reinterpret_cast<const char*>(m_Data + m_Pos), n);
    m_Pos += n;
    return s;
  }
  std::string Rest() { return Bytes(Left()); }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
};

// A folder of this process's own under the temporary folder, made on first use.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    static std::string made;
    made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return pattern;
  }();
  return folder;
}

// Replaces the file's content with bytes.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace fuzz
