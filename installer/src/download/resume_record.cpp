#include "resume_record.h"

#include "download/file_io.h"
#include "base/system.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* kMagic = "zv-resume 1";
// A record is a few hundred bytes; anything much larger is not one.
constexpr size_t kMaxRecordBytes = 16 * 1024;

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Takes "key value\n" from the front of `text`.
bool TakeField(std::string& text, const std::string& key, std::string& value) {
  const size_t end = text.find('\n');
  if (end == std::string::npos) return false;
  const std::string line = text.substr(0, end);
  text.erase(0, end + 1);
  // The newline is already cut off here, so this catches a stray carriage return.
  if (HasLineBreak(line)) return false;  // never written so: not a record of ours
  // The length test comes before the index. An empty value still has its blank: "etag " has five
  // characters and gives an empty value.
  if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line[key.size()] != ' ')
    return false;
  value = line.substr(key.size() + 1);
  return true;
}

bool ParseSize(const std::string& text, int64_t& size) {
  // Eighteen digits reach at most 999999999999999999, which fits in int64_t, so the loop below
  // cannot overflow. Signs and blanks are refused there as non-digits.
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  size = v;
  return true;
}

}  // namespace

std::string ResumeRecord::Validator() const {
  return !etag.empty() && etag.compare(0, 2, "W/") != 0 ? etag : lastModified;
}

bool ResumeRecord::Continues(const ResumeRecord& now) const {
  return !Validator().empty() && url == now.url && size == now.size && digest == now.digest &&
         etag == now.etag && lastModified == now.lastModified;
}

std::wstring ResumeRecordPath(const std::wstring& partPath) { return partPath + L".resume"; }

bool WriteResumeRecord(const std::wstring& path, const ResumeRecord& record) {
  if (HasLineBreak(record.url) || HasLineBreak(record.digest) || HasLineBreak(record.etag) ||
      HasLineBreak(record.lastModified) || record.size < 0)
    return false;
  const std::string text = std::string(kMagic) + "\nurl " + record.url + "\nsize " + std::to_string(record.size) +
                           "\ndigest " + record.digest + "\netag " + record.etag + "\nlast-modified " +
                           record.lastModified + "\nend\n";
  FILE* file = Utils::OpenFile(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The record must be on disk before the part file gets its first byte.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (written && flushed && closed) return true;
  DownloadFiles::Remove(path);
  return false;
}

std::optional<ResumeRecord> ReadResumeRecord(const std::wstring& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(Utils::OpenFile(path, "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    text.append(buffer, n);
    if (text.size() > kMaxRecordBytes) return std::nullopt;
  }
  if (std::ferror(file.get())) return std::nullopt;

  const std::string magic = std::string(kMagic) + "\n";
  if (text.compare(0, magic.size(), magic) != 0) return std::nullopt;
  text.erase(0, magic.size());
  ResumeRecord record;
  std::string size;
  if (!TakeField(text, "url", record.url) || !TakeField(text, "size", size) || !ParseSize(size, record.size) ||
      !TakeField(text, "digest", record.digest) || !TakeField(text, "etag", record.etag) ||
      !TakeField(text, "last-modified", record.lastModified) || text != "end\n")
    return std::nullopt;
  if (record.url.empty()) return std::nullopt;
  return record;
}

std::optional<std::string> HeaderLineValue(const std::string& line, const char* name) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string key(name);
  // Equal lengths keep key[i] in range below, and "ETag : x" does not match because its colon is
  // at 5, not 4.
  if (colon != key.size()) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i])))
      return std::nullopt;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = colon + 1;
  size_t end = line.size();
  while (begin < end && blank(line[begin])) ++begin;
  while (end > begin && blank(line[end - 1])) --end;
  // A header with only blanks after the colon gives an empty string, not nullopt.
  return line.substr(begin, end - begin);
}
