/*
 * Accepts batches of JSON records over HTTP, stores them and reports them back, with switches that
 * make posts fail or stall. A post goes through HandlePost, which decodes the body, checks it with
 * ParseBatch, adds it to the store and then notes the batch size. The route handlers share
 * ownership of State, so it stays alive as long as a server holds them. LoopbackCollector adds a
 * server of its own and has to stop the collector before that server.
 */
#include "collector/collector.h"

#include "devserver/devserver.h"

#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>

#include "collector/decode.h"

namespace collector {

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ParseJson(const std::string& text, Json::Value& value, std::string& error) {
  Json::CharReaderBuilder builder;
  // Strict mode refuses comments, duplicate keys and text after the document. It also writes a
  // stack limit, so the lower one must be set after it.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder.settings_["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The reader throws when the nesting goes past its stack limit.
  try {
    return reader->parse(text.data(), text.data() + text.size(), &value, &error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace

// A batch is taken whole or not at all: one bad record empties out and fails the call. An empty
// array succeeds with no records.
bool ParseBatch(const std::string& json, int64_t receivedMs, std::vector<StoredRecord>& out,
                std::string& error) {
  out.clear();
  Json::Value batch;
  if (!ParseJson(json, batch, error)) return false;
  if (!batch.isArray()) {
    error = "the batch is not a JSON array";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < batch.size(); ++i) {
    const Json::Value& record = batch[i];
    // The object test must come first, since looking up a key in another kind of value is an error
    // in jsoncpp. A missing key reads as null, which fails isString; event may be absent but not
    // of another type.
    if (!record.isObject() || !record["type"].isString() || !record["distinct_id"].isString() ||
        (record.isMember("event") && !record["event"].isString())) {
      error = "record " + std::to_string(i) + " lacks a string type or distinct_id";
      out.clear();
      return false;
    }
    StoredRecord stored;
    stored.receivedMs = receivedMs;
    stored.type = record["type"].asString();
    stored.event = record.isMember("event") ? record["event"].asString() : std::string();
    stored.distinctId = record["distinct_id"].asString();
    // Keep the record's own bytes, so that what the client wrote can be compared exactly.
    const ptrdiff_t begin = record.getOffsetStart(), limit = record.getOffsetLimit();
    // The offsets count from the start of the text, with the limit one past the end: a 10-byte
    // record right after the opening bracket has 1 and 11. If they do not fit the text, the record
    // is written out again in compact form.
    if (begin >= 0 && limit > begin && static_cast<size_t>(limit) <= json.size()) {
      stored.json = json.substr(static_cast<size_t>(begin), static_cast<size_t>(limit - begin));
    } else {
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      stored.json = Json::writeString(writer, record);
    }
    out.push_back(std::move(stored));
  }
  return true;
}

std::string RecordsToJson(const std::vector<StoredRecord>& records) {
  Json::Value array(Json::arrayValue);
  for (const StoredRecord& r : records) {
    Json::Value item(Json::objectValue);
    item["id"] = Json::Int64(r.id);
    item["received_ms"] = Json::Int64(r.receivedMs);
    item["type"] = r.type;
    item["event"] = r.event;
    item["distinct_id"] = r.distinctId;
    Json::Value record;
    std::string error;
    // The stored text is parsed again so that it appears as nested JSON; text that does not parse
    // is returned as a plain string.
    if (ParseJson(r.json, record, error)) {
      item["record"] = record;
    } else {
      item["record"] = r.json;
    }
    array.append(item);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, array);
}

// The mutex guards the switches, counters and last headers. Calls into the store are made without
// it, so a store must cope with several server threads at once.
struct Collector::State {
  std::unique_ptr<RecordStore> store;
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  int failStatus = 0;
  int stallMs = 0;
  std::vector<size_t> accepted;
  size_t posts = 0;
  std::string lastUserAgent, lastContentType;

  // Sleeps up to ms, less when the collector stops.
  void Stall(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait releases the mutex, so other posts go on meanwhile. The predicate ends it at once
    // if stopping is already set and ignores spurious wake-ups.
    stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  void HandlePost(const httplib::Request& request, httplib::Response& response) {
    int status, stall;
    {
      // The post is counted before anything can fail, so PostCount includes refused posts. The
      // switches are copied because Stall takes this same non-recursive mutex and must be called
      // without it.
      std::lock_guard<std::mutex> lock(mutex);
      ++posts;
      lastUserAgent = request.get_header_value("User-Agent");
      lastContentType = request.get_header_value("Content-Type");
      status = failStatus;
      stall = stallMs;
    }
    if (stall > 0) Stall(stall);
    // Comes after the stall, so both switches can act on one post, and before decoding, so a
    // failed post stores nothing.
    if (status != 0) {
      response.status = status;
      response.set_content("injected failure", "text/plain");
      return;
    }
    std::string json, error;
    std::vector<StoredRecord> records;
    // ParseBatch runs only if decoding succeeded; error then holds the message of whichever step
    // failed.
    if (!DecodeBody(request.body, json, error) || !ParseBatch(json, NowMs(), records, error)) {
      response.status = 400;
      response.set_content(error, "text/plain");
      return;
    }
    if (!store->Add(records)) {
      response.status = 500;
      response.set_content("the store failed", "text/plain");
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Only batches the store has taken are listed. An empty batch adds a 0.
      accepted.push_back(records.size());
    }
    response.status = 200;
    response.set_content("{\"code\":0}", "application/json");
  }
};

Collector::Collector(std::unique_ptr<RecordStore> store) : m_state(std::make_shared<State>()) {
  // A null store is replaced by one in memory, so the handlers can use the pointer unchecked.
  m_state->store = store ? std::move(store) : std::make_unique<MemoryRecordStore>();
}

Collector::~Collector() { Stop(); }

void Collector::Mount(httplib::Server& server) {
  // The handlers capture this copy rather than the Collector, so they do not depend on the
  // Collector's lifetime.
  std::shared_ptr<State> state = m_state;
  server.Post("/sa", [state](const httplib::Request& request, httplib::Response& response) {
    state->HandlePost(request, response);
  });
  server.Get("/sa/records", [state](const httplib::Request&, httplib::Response& response) {
    response.set_content(RecordsToJson(state->store->All()), "application/json");
  });
  // Empties the records and the list of batch sizes; the post count, last headers and switches
  // stay.
  server.Delete("/sa/records", [state](const httplib::Request&, httplib::Response& response) {
    state->store->Clear();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->accepted.clear();
    response.set_content("{}", "application/json");
  });
  server.Post("/sa/control", [state](const httplib::Request& request,
                                     httplib::Response& response) {
    std::lock_guard<std::mutex> lock(state->mutex);
    try {
      // An absent parameter leaves its switch alone, so a request with neither just reads the
      // current values back. std::stoi throws for text that is not a number or does not fit an
      // int.
      if (request.has_param("status")) {
        state->failStatus = std::stoi(request.get_param_value("status"));
      }
      if (request.has_param("stall_ms")) {
        state->stallMs = std::stoi(request.get_param_value("stall_ms"));
      }
    } catch (const std::exception&) {
      response.status = 400;
      response.set_content("status and stall_ms must be numbers", "text/plain");
      return;
    }
    response.set_content("{\"status\":" + std::to_string(state->failStatus) +
                             ",\"stall_ms\":" + std::to_string(state->stallMs) + "}",
                         "application/json");
  });
}

void Collector::SetFailStatus(int status) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->failStatus = status;
}

void Collector::SetStallMs(int ms) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->stallMs = ms;
}

void Collector::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Set under the mutex, so that a stalled post cannot check the flag, miss the change and then
    // sleep through the notification.
    m_state->stopping = true;
  }
  m_state->stopped.notify_all();
}

// The reference is valid only while State lives.
RecordStore& Collector::Store() { return *m_state->store; }

// Returns a copy taken under the lock, so later posts do not change the caller's list.
std::vector<size_t> Collector::AcceptedBatches() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->accepted;
}

size_t Collector::PostCount() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->posts;
}

std::string Collector::LastUserAgent() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->lastUserAgent;
}

std::string Collector::LastContentType() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->lastContentType;
}

LoopbackCollector::LoopbackCollector(std::unique_ptr<RecordStore> store)
    : m_collector(std::move(store)) {}

LoopbackCollector::~LoopbackCollector() { Stop(); }

bool LoopbackCollector::Start() {
  // Starting again while running succeeds and keeps the same server and port.
  if (m_server) return true;
  m_server = std::make_unique<devserver::Server>();
  // Bodies may be up to 64 * 1,048,576 = 67,108,864 bytes.
  m_server->Http().set_payload_max_length(64u << 20);
  // Routes are added before the server starts, so the first request already finds them.
  m_collector.Mount(m_server->Http());
  if (!m_server->Start()) {
    // Dropping the server lets a later Start build a new one instead of reporting success.
    m_server.reset();
    return false;
  }
  // BaseUrl depends on this value, so ask for URLs only after a successful Start.
  m_port = m_server->Port();
  return true;
}

void LoopbackCollector::Stop() {
  // Makes repeated calls harmless, such as an explicit Stop followed by the destructor's.
  if (!m_server) return;
  m_collector.Stop();  // ends stalled posts first, so the server's stop does not wait on them
  m_server->Stop();
  m_server.reset();
}

std::string LoopbackCollector::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

// The path has to match the post route in Mount; HandlePost does not read the query.
std::string LoopbackCollector::PostUrl() const { return BaseUrl() + "/sa?project=pc"; }

}  // namespace collector
