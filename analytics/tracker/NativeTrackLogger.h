// The tracker's log file: one line per tracked record, "time<TAB>event kind<TAB>JSON".
// Any thread may use it; an operation that finds the logger busy on another thread
// returns at once without doing anything (a report never waits for the log).
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace korvel::analytics {

using KvLogRecord = std::tuple<std::string, std::string, std::string>;  // time, kind, properties

class TrackLogger {
 public:
  virtual ~TrackLogger() = default;
  // Replaces `records` with the triples of up to `lineCount` lines starting at line
  // `firstLine` (0-based); lines without three tab-separated fields count but give none.
  virtual void readRecords(std::vector<KvLogRecord>& records, int firstLine, int lineCount) = 0;
  // Truncates the file to a single empty line.
  virtual void clear() = 0;
};

class NativeTrackLogger : public TrackLogger {
 public:
  ~NativeTrackLogger() override { close(); }

  // Opens (creating it empty when missing) the file for reading and appending; the
  // same path again changes nothing. A file that cannot be opened leaves no stream.
  void open(const std::string& path);
  void close();
  // Appends one line; line breaks and tabs inside the JSON become single spaces.
  void write(const std::string& time, const std::string& kind, const std::string& json);

  void readRecords(std::vector<KvLogRecord>& records, int firstLine, int lineCount) override;
  void clear() override;

  const std::string& path() const { return m_Path; }
  bool isOpen() const { return m_Stream.is_open(); }

 private:
  void openStream(bool truncate);

  std::string m_Path;
  std::fstream m_Stream;
  std::mutex m_Mutex;
  int m_Cursor = -1;  // lines consumed, -1 when unknown
  std::streamoff m_ReadOffset = 0;  // where the line after the cursor starts
};

}  // namespace korvel::analytics
