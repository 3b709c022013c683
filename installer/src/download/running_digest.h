// RunningDigest: the MD5 of a file that grows by appending, computed from the bytes as
// they are written, so that the check after a transfer reads nothing again.
//
// The digest must describe the bytes on disk, not the bytes handed to a write: a write
// that fails can lose bytes the run time had already taken into its buffer. So a
// writer reports every write (Add) and every failed write or close (Broken), and calls
// Follow whenever it opens the file to append again, with no bytes of its own still
// buffered. Follow keeps the digest when it covers exactly the file's bytes and no write
// failed since; otherwise it starts over from the file on disk, read once.
// Used by one thread at a time.
#pragma once

#include "base/md5.h"

#include <cstddef>
#include <cstdint>
#include <string>

class RunningDigest {
 public:
  // A disabled digest (no expected digest to compare with) does no work at all.
  void Enable(bool enabled) { m_Enabled = enabled; }
  bool Enabled() const { return m_Enabled; }

  // Brings the digest in step with the file as it is now; false when its bytes cannot
  // be read (the digest has then failed, and Finish gives an empty result).
  bool Follow(const std::wstring& path);
  void Add(const void* data, size_t size);
  void Broken() { m_InStep = false; }
  // The file was deleted or emptied: the digest starts from no bytes.
  void Restart();
  int64_t Bytes() const { return m_Bytes; }
  // 32 lowercase hexadecimal digits of the bytes added so far, or empty when the digest
  // failed or is disabled. The next Follow starts over.
  std::string Finish();

 private:
  Utils::Md5 m_Md5;
  int64_t m_Bytes = 0;
  bool m_InStep = true;  // false after a failed write, and after Finish
  bool m_Failed = false;  // the file's bytes could not be read back
  bool m_Enabled = true;
};
