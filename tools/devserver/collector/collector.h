// collector::Collector: the analytics collection service for tests and the demo. It
// mounts on any cpp-httplib server:
//   POST   /sa?project=pc   a batch body from the collection SDK; 200 when every record
//                           was stored, 400 for a malformed body (nothing stored), 500
//                           when the store fails, or the status set by SetFailStatus.
//   GET    /sa/records      the stored records as a JSON array of objects with "id",
//                           "received_ms", "type", "event", "distinct_id" and "record"
//                           (the record as posted).
//   DELETE /sa/records      forgets them.
//   POST   /sa/control?status=C&stall_ms=S
//                           what later posts meet: status C instead of storing (0: the
//                           normal behaviour) after S milliseconds of silence.
// Handlers run on the server's threads; every wait ends when the collector stops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collector/record_store.h"

namespace httplib {
class Server;
}
namespace devserver {
class Server;
}

namespace collector {

// The records of a JSON batch (an array of objects, each with a string "type" and
// "distinct_id"); false with the reason in error, and then out is empty.
bool ParseBatch(const std::string& json, int64_t receivedMs, std::vector<StoredRecord>& out,
                std::string& error);

// The JSON answer of GET /sa/records.
std::string RecordsToJson(const std::vector<StoredRecord>& records);

class Collector {
 public:
  // A null store selects a MemoryRecordStore.
  explicit Collector(std::unique_ptr<RecordStore> store = nullptr);
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  void Mount(httplib::Server& server);

  void SetFailStatus(int status);  // 0: store and answer 200
  void SetStallMs(int ms);         // silence before answering a post
  // Ends every stall at once and makes later ones return immediately; called before the
  // server stops so that it never waits for a stalled handler.
  void Stop();

  RecordStore& Store();
  // Sizes of the batches stored, in arrival order.
  std::vector<size_t> AcceptedBatches() const;
  size_t PostCount() const;  // every POST /sa, whatever its answer
  std::string LastUserAgent() const;
  std::string LastContentType() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// A Collector on a development server of its own, bound to 127.0.0.1 on an ephemeral
// port.
class LoopbackCollector {
 public:
  explicit LoopbackCollector(std::unique_ptr<RecordStore> store = nullptr);
  ~LoopbackCollector();
  bool Start();
  void Stop();
  int Port() const { return m_port; }
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
  std::string PostUrl() const;  // BaseUrl() + "/sa?project=pc"
  Collector& collector() { return m_collector; }

 private:
  Collector m_collector;
  std::unique_ptr<devserver::Server> m_server;
  int m_port = 0;
};

}  // namespace collector
