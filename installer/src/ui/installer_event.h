// One event of the installation job on its way from a worker thread to the main window,
// and the book of the records in flight.
//
// A record travels as the lParam of a posted window message. The sender allocates it;
// the window owns it once it has taken it; when the post fails the sender frees it at
// once. Records that were posted but never delivered (the window was destroyed first,
// and the system drops its queued messages) are freed with the mailbox, which therefore
// must outlive every sender. Only pointers the mailbox handed out are accepted, so a
// message from another process cannot make the window read arbitrary memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct InstallerEvent {
  int m_Code = 0;
  double m_Value = 0.0;
  std::wstring m_Text;
};

class InstallerEventMailbox {
 public:
  // Hands the record to the window; false when it could not be posted.
  using Poster = std::function<bool(InstallerEvent* record)>;

  InstallerEventMailbox() = default;
  ~InstallerEventMailbox();
  InstallerEventMailbox(const InstallerEventMailbox&) = delete;
  InstallerEventMailbox& operator=(const InstallerEventMailbox&) = delete;

  // Any thread. Copies the values into a new record and posts it; false when the post
  // failed (the record is freed already).
  bool Post(int code, double value, const std::wstring& text, const Poster& post);
  // The receiving thread. The record a message carried, now owned by the caller, or null
  // for a pointer that is not a record in flight.
  std::unique_ptr<InstallerEvent> Take(const void* record);
  size_t InFlight() const;

 private:
  mutable std::mutex m_Lock;
  std::set<const InstallerEvent*> m_InFlight;
};
