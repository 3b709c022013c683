#include "NativeTrackLogger.h"

#include "kv_system.h"

namespace korvel::analytics {
namespace {

// Keeps a record on one line with two separators. The pair "\r\n" gives one space, and a tab gives
// its own, so "{\r\n\tx}" becomes "{", two spaces, "x}".
std::string flatten(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '\r' && i + 1 < json.size() && json[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\n' || c == '\t') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void NativeTrackLogger::openStream(bool truncate) {
  // Not std::filesystem for the path: it alone would add about 100 KB to the program.
  if (truncate) {
    std::fstream fresh;
    kvsys::OpenStream(fresh, m_Path, std::ios::out | std::ios::binary | std::ios::trunc);
    fresh << "\n";
  } else if (!kvsys::PathExists(m_Path)) {
    std::fstream fresh;
    kvsys::OpenStream(fresh, m_Path, std::ios::out | std::ios::binary);
  }
  kvsys::OpenStream(m_Stream, m_Path, std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
}

void NativeTrackLogger::open(const std::string& path) {
  std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
  // Only a path that is open now is kept; after close() or a failed open the same path
  // opens again.
  if (!lock.owns_lock() || (path == m_Path && m_Stream.is_open())) return;
  if (m_Stream.is_open()) m_Stream.close();
  m_Cursor = 0;
  m_ReadOffset = 0;
  m_Path = path;
  openStream(false);
}

void NativeTrackLogger::close() {
  std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (m_Stream.is_open()) m_Stream.close();
}

// Time and kind are written as given; a tab in either would shift the fields when the line is
// read.
void NativeTrackLogger::write(const std::string& time, const std::string& kind, const std::string& json) {
  std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
  if (!lock.owns_lock() || !m_Stream.is_open()) return;
  // An error flag left on the stream would turn the output below into a silent no-op.
  m_Stream.clear();
  m_Stream.seekp(0, std::ios::end);
  m_Stream << time << '\t' << kind << '\t' << flatten(json) << '\n';
  m_Stream.flush();
}

void NativeTrackLogger::readRecords(std::vector<KvLogRecord>& records, int firstLine, int lineCount) {
  std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // Emptied after the lock is won: a busy logger leaves the caller's records as they were, a
  // closed one returns none.
  records.clear();
  if (!m_Stream.is_open()) return;
  m_Stream.clear();
  if (m_Cursor < 0 || firstLine < m_Cursor) {
    m_ReadOffset = 0;
    m_Cursor = 0;
  }
  // Reads and appends share one file position: go back to where the last read ended.
  m_Stream.seekg(m_ReadOffset);
  std::string line;
  while (m_Cursor < firstLine && std::getline(m_Stream, line)) ++m_Cursor;
  // The count is tested before getline, so no line beyond the block is consumed and lost to the
  // next call.
  for (int n = 0; n < lineCount && std::getline(m_Stream, line); ++n) {
    ++m_Cursor;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    // The empty line left by clear() splits into one field and is skipped, yet the cursor has
    // counted it. Fields after the third are ignored.
    if (fields.size() >= 3) records.emplace_back(fields[0], fields[1], fields[2]);
  }
  // Reaching the end sets the fail flag, and tellg would then return -1 instead of the position.
  m_Stream.clear();
  const std::streamoff offset = m_Stream.tellg();
  if (offset >= 0) m_ReadOffset = offset;
}

// Needs a known path but not an open stream: a closed log is emptied and is open afterwards.
void NativeTrackLogger::clear() {
  std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
  if (!lock.owns_lock() || m_Path.empty()) return;
  if (m_Stream.is_open()) m_Stream.close();
  openStream(true);
  // -1 makes the next read start from the top, whichever line it asks for.
  m_Cursor = -1;
  m_ReadOffset = 0;
}

}  // namespace korvel::analytics
