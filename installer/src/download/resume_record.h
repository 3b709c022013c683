// The small record kept beside a part file so that a download interrupted by the end of
// the program can continue in the next run: the resolved address, the total size, the
// digest the address names and the server's validators (ETag, Last-Modified) of the
// bytes in the part file.
//
// The record is written before the first body byte reaches an empty part file, so a
// part file with bytes always has the record that describes them; a kill at any moment
// leaves a pair that is either consistent or unreadable. A record that cannot be read or
// does not describe the current download is never trusted: its part file starts over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ResumeRecord {
  std::string url;  // the resolved (effective) address
  int64_t size = -1;
  std::string digest;  // Md5FromUrl of the address; may be empty
  std::string etag;
  std::string lastModified;

  // What an If-Range request carries: the ETag when there is a strong one (a weak tag
  // may not be sent in If-Range), else Last-Modified; empty when there is neither (then
  // nothing is resumed across runs).
  std::string Validator() const;
  // True when a part file described by this record may be continued by a download that
  // resolved to `now`: same address, size, digest and validators, and a validator at all.
  bool Continues(const ResumeRecord& now) const;
};

// "<part file>.resume".
std::wstring ResumeRecordPath(const std::wstring& partPath);

// Writes the record; false when it cannot be written or a field holds a line
// break (such a record could not be read back as written).
bool WriteResumeRecord(const std::wstring& path, const ResumeRecord& record);
// The record at the path, or nothing when it is missing, truncated or malformed.
std::optional<ResumeRecord> ReadResumeRecord(const std::wstring& path);

// The value of header `name` (matched without regard to case) in one raw header line
// ("ETag: \"abc\"\r\n"), without surrounding blanks and the line end; nothing when the
// line is another header.
std::optional<std::string> HeaderLineValue(const std::string& line, const char* name);
