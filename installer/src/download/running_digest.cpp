#include "running_digest.h"

#include "download/file_io.h"
#include "download/integrity.h"

bool RunningDigest::Follow(const std::wstring& path) {
  if (!m_Enabled) return true;
  int64_t size = DownloadFiles::Size(path);
  if (size < 0) size = 0;  // not created yet: an empty file
  if (m_InStep && !m_Failed && m_Bytes == size) return true;
  Restart();
  if (size == 0) return true;
  if (!DigestFile(path, m_Md5, &m_Bytes) || m_Bytes != size) m_Failed = true;
  return !m_Failed;
}

void RunningDigest::Add(const void* data, size_t size) {
  if (!m_Enabled || size == 0) return;
  m_Md5.Update(data, size);
  m_Bytes += static_cast<int64_t>(size);
}

void RunningDigest::Restart() {
  m_Md5.Reset();
  m_Bytes = 0;
  m_InStep = true;
  m_Failed = false;
}

std::string RunningDigest::Finish() {
  // m_Bytes keeps its value, so only this flag stops Follow from continuing a finished MD5.
  m_InStep = false;
  uint8_t digest[16];
  if (!m_Enabled || !m_Md5.Final(digest) || m_Failed) return std::string();
  return Utils::Md5::ToHex(digest);
}
