/*
 * Passes event records between threads, with one locked set holding the pointers still in flight.
 * Post enters a pointer before posting and withdraws it on failure; Take removes it and makes the
 * caller its owner.
 */
#include "ui/installer_event.h"

InstallerEventMailbox::~InstallerEventMailbox() {
  for (const InstallerEvent* record : m_InFlight) delete record;
}

bool InstallerEventMailbox::Post(int code, double value, const std::wstring& text, const Poster& post) {
  auto record = std::make_unique<InstallerEvent>();
  record->m_Code = code;
  record->m_Value = value;
  record->m_Text = text;
  InstallerEvent* raw = record.get();
  {
    // Registered before the post: the window may take it before post() returns.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_InFlight.insert(raw);
  }
  record.release();
  // Called without the lock, which Take needs. After a successful post raw may already be deleted.
  if (post && post(raw)) return true;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_InFlight.erase(raw);
  }
  delete raw;
  return false;
}

std::unique_ptr<InstallerEvent> InstallerEventMailbox::Take(const void* record) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Compares addresses only; an unknown pointer is never dereferenced.
  const auto it = m_InFlight.find(static_cast<const InstallerEvent*>(record));
  if (it == m_InFlight.end()) return nullptr;
  std::unique_ptr<InstallerEvent> owned(const_cast<InstallerEvent*>(*it));
  m_InFlight.erase(it);
  return owned;
}

size_t InstallerEventMailbox::InFlight() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_InFlight.size();
}
