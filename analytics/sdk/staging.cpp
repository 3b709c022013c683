/*
 * Keeps queued records in a line-based file between runs. StagingFilePath settles the file name,
 * WriteStagedRecords stores the records through a temporary file, and ReadStagedRecords loads them
 * back, dropping lines that IsJsonObject refuses. Reading leaves the file in place; an empty file
 * name reads as no records and makes a write fail.
 */
#include "analytics/sdk/staging.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "analytics/sdk/sdk_system.h"

namespace collect_sdk {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsJsonObject(const std::string& line) {
  if (line.size() < 2 || line.front() != '{' || line.back() != '}') return false;
  // A torn or edited line would make the collector refuse its whole batch again and
  // again, so only lines that parse are posted.
  Json::CharReaderBuilder builder;
  // strictMode fills in the settings, a stack limit among them, so the lower limit has to be set
  // after it.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder.settings_["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    return reader->parse(line.data(), line.data() + line.size(), &value, &errors) &&
           value.isObject();
  } catch (const std::exception&) {  // nesting deeper than the reader's stack limit
    return false;
  }
}

}  // namespace

std::string StagingFilePath(const std::string& stagingPath) {
  if (stagingPath.empty()) return {};
  if (EndsWithSeparator(stagingPath)) return stagingPath + kStagingFileName;
  if (IsDirectoryUtf8(stagingPath)) {
#ifdef _WIN32
    return stagingPath + "\\" + kStagingFileName;
#else
    return stagingPath + "/" + kStagingFileName;
#endif
  }
  return stagingPath;
}

std::vector<std::string> ReadStagedRecords(const std::string& file) {
  std::vector<std::string> records;
  if (file.empty()) return records;
  FilePtr f(OpenFileUtf8(file, "rb"));
  if (!f) return records;
  std::string content;
  char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) content.append(buffer, n);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsJsonObject(line)) records.push_back(std::move(line));
    start = end + 1;
  }
  return records;
}

bool WriteStagedRecords(const std::string& file, const std::vector<std::string>& records) {
  if (file.empty()) return false;
  const std::string temporary = file + ".tmp";
  {
    FilePtr f(OpenFileUtf8(temporary, "wb"));
    if (!f) return false;
    for (const std::string& record : records) {
      if (std::fwrite(record.data(), 1, record.size(), f.get()) != record.size() ||
          std::fputc('\n', f.get()) == EOF) {
        // Windows refuses to delete a file that the C library still holds open, so it is closed
        // first.
        f.reset();
        RemoveFileUtf8(temporary);
        return false;
      }
    }
    // Buffered bytes may first meet a full disk here, and the closer ignores fclose's result, so
    // the flush is what reports it.
    if (std::fflush(f.get()) != 0) {
      f.reset();
      RemoveFileUtf8(temporary);
      return false;
    }
  }
  // The block above has closed the temporary file, which Windows needs before it can be renamed.
  if (!RenameFileUtf8(temporary, file)) {
    RemoveFileUtf8(temporary);
    return false;
  }
  return true;
}

}  // namespace collect_sdk
