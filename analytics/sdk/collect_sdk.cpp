/*
 * Turns the static Sdk calls into JSON records held by one shared instance and posts them in
 * batches on request. A tracking call gets the instance from Current, fills a RecordInput and
 * passes it to Enqueue, which builds the text under stateMutex and pushes it to the queue. Flush
 * first takes in the records an earlier instance staged, then sends from the queue's front and
 * puts a failed batch back. Close detaches the instance, waits for a running flush and stages what
 * is left. Flushing has its own mutex, so records can be built while a post waits for its answer.
 */
#include "analytics/sdk/collect_sdk.h"

#include <atomic>
#include <chrono>
#include <random>

#include "analytics/sdk/record.h"
#include "analytics/sdk/record_queue.h"
#include "analytics/sdk/sender.h"
#include "analytics/sdk/staging.h"
#include "analytics/sdk/validation.h"
#include "analytics/sdk/wire.h"
#include "base/log.h"
#include "base/system.h"
#include "base/text.h"

namespace collect_sdk {

std::mutex lastPostMutex;
// Lives outside the instance, so the last outcome can still be read after Sdk::Close. It stays
// false until a first post has finished, and a batch that fails to encode leaves it unchanged.
bool lastPostSucceeded = false;

namespace {

constexpr size_t kBatchSize = 30;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Held through shared_ptr: a thread that obtained it from Current can finish its call even when
// Sdk::Close has already detached it.
struct Instance {
  std::mutex stateMutex;  // super properties, identity and the random generator
  ObjectNode superProperties;
  // Must be rewritten under stateMutex whenever superProperties changes, because BuildRecord
  // copies these texts instead of writing the values.
  std::vector<std::string> superFragments;  // WriteMembers(superProperties)
  std::string distinctId;
  bool isLoginId = false;
  std::mt19937 random;

  RecordQueue queue;
  std::string serverUrl;
  std::string stagingFile;

  std::mutex flushMutex;  // serialises flushes; guards stagingRead and encoder
  bool stagingRead = false;
  GzipEncoder encoder;
  // Atomic because Close sets it before it owns flushMutex, while a flush on another thread is
  // reading it.
  std::atomic<bool> closing{false};

  void Enqueue(RecordInput input, bool useCurrentId) {
    std::string json, error;
    {
      // Held until BuildRecord returns, since the context only points at superProperties and
      // superFragments. It also keeps distinctId and isLoginId a matching pair when TrackSignUp
      // runs on another thread.
      std::lock_guard<std::mutex> lock(stateMutex);
      if (useCurrentId) input.distinctId = distinctId;
      RecordContext context;
      context.superProperties = &superProperties;
      context.superFragments = &superFragments;
      context.isLoginId = isLoginId;
      context.nowMs = NowMs();
      context.random1 = random();
      context.random2 = random();
      if (!BuildRecord(input, context, json, error)) {
        ReportError(error);
        return;
      }
    }
    queue.Push(std::move(json));
  }

  // Takes the records a previous instance left in the staging file, once.
  void ReadStagingOnce() {
    if (stagingRead) return;
    // Set before the read, so a missing or empty file is not looked up again by later flushes.
    stagingRead = true;
    std::vector<std::string> staged = ReadStagedRecords(stagingFile);
    if (staged.empty()) return;
    queue.PutBack(std::move(staged));
    // The staged records are now in the queue, so the file is emptied; otherwise the next instance
    // would read and post them a second time.
    WriteStagedRecords(stagingFile, {});
  }

  bool SendBatch() {
    std::vector<std::string> batch = queue.TakeFront(kBatchSize);
    // An empty batch counts as success, so the loop in Flush just goes on to its next size check.
    if (batch.empty()) return true;
    std::string body, error;
    if (!EncodeBatchBody(batch, encoder, body, error)) {
      ReportError(error);
      queue.PutBack(std::move(batch));
      return false;
    }
    const PostResult result = PostBody(serverUrl, body);
    {
      std::lock_guard<std::mutex> lock(lastPostMutex);
      lastPostSucceeded = result.ok;
    }
    if (result.ok) return true;
    Utils::WriteLog(L"%ls", L"[collector] Collector SDK send failed");
    ReportError("Collector SDK send failed: " + result.detail);
    queue.PutBack(std::move(batch));
    return false;
  }

  bool Flush() {
    std::lock_guard<std::mutex> lock(flushMutex);
    ReadStagingOnce();
    // Records queued by other threads while posting are taken too, but the number of
    // batches is bounded so that a busy producer cannot keep one flush going forever.
    const size_t maxBatches = RecordQueue::kCapacity / kBatchSize + 2;
    // The division in maxBatches rounds down, so the added two cover a partly filled last batch
    // and leave one spare. A capacity of 1000, for instance, would give 33 + 2 = 35 batches, where
    // 34 hold 1000 records.
    for (size_t i = 0; i < maxBatches && queue.Size() > 0; ++i) {
      if (closing) return false;
      if (!SendBatch()) return false;
    }
    // Records pushed while the last batch was being posted can make this false although each batch
    // succeeded.
    return queue.Size() == 0;
  }

  void Close() {
    // Set before taking the mutex: the other way round, a running flush would work through its
    // remaining batches before Close could continue.
    closing = true;
    // Waits for a flush in progress, which stops after its current batch.
    std::lock_guard<std::mutex> lock(flushMutex);
    // Needed even when no flush ever ran, because the write below replaces the file's contents and
    // the earlier instance's records would be lost with them.
    ReadStagingOnce();
    const std::vector<std::string> records = queue.Snapshot();
    // With nothing to keep, no file is created where none was.
    if (stagingFile.empty() ||
        (records.empty() && !Utils::FileExists(Utils::Utf8ToWide(stagingFile)))) {
      return;
    }
    if (!WriteStagedRecords(stagingFile, records)) {
      ReportError("Collector SDK could not write the staging file: " + stagingFile);
    }
  }
};

std::mutex g_instanceMutex;
std::shared_ptr<Instance> g_instance;

// Returns a copy of the pointer and holds the mutex only for that copy, so a long flush does not
// block Init, Exists or Close at this lock.
std::shared_ptr<Instance> Current() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  return g_instance;
}

void Queue(const std::string& type, const std::string& eventName, PropertiesNode properties) {
  std::shared_ptr<Instance> instance = Current();
  if (!instance) return;
  RecordInput input;
  input.type = type;
  input.eventName = eventName;
  input.properties = std::move(properties);
  instance->Enqueue(std::move(input), true);
}

PropertiesNode One(const std::string& key, ValueNode value) {
  PropertiesNode p;
  p.Set(key, std::move(value));
  return p;
}

// A value that SetString refuses leaves p empty; the same goes for a non-finite number in
// OneNumber.
PropertiesNode OneString(const std::string& key, const std::string& value) {
  PropertiesNode p;
  p.SetString(key, value);
  return p;
}

PropertiesNode OneNumber(const std::string& key, double value) {
  PropertiesNode p;
  p.SetNumber(key, value);
  return p;
}

}  // namespace

bool Sdk::Init(const std::string& stagingFilePath, const std::string& serverUrl,
               const std::string& distinctId, bool isLoginId) {
  // Checked before looking for an existing instance, so a bad id returns false even when one is
  // already running.
  const std::string problem = CheckId("Distinct ID", distinctId);
  if (!problem.empty()) {
    ReportError(problem);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_instance) return true;
  auto instance = std::make_shared<Instance>();
  instance->superProperties.Set("$lib", ValueNode::MakeString("cpp"));
  instance->superProperties.Set("$lib_version", ValueNode::MakeString("0.9"));
  instance->superFragments = WriteMembers(instance->superProperties);
  instance->distinctId = distinctId;
  instance->isLoginId = isLoginId;
  // Seeded from the clock, so instances started at different milliseconds normally draw different
  // record numbers.
  instance->random.seed(static_cast<std::mt19937::result_type>(NowMs()));
  instance->serverUrl = serverUrl;
  instance->stagingFile = StagingFilePath(stagingFilePath);
  // Published last: other threads can see the instance only once its fields are filled, which is
  // why they are set above without stateMutex.
  g_instance = std::move(instance);
  return true;
}

bool Sdk::Exists() { return Current() != nullptr; }

void Sdk::Track(const std::string& eventName, const PropertiesNode& properties) {
  Queue("track", eventName, properties);
}

void Sdk::Track(const std::string& eventName) { Queue("track", eventName, PropertiesNode()); }

void Sdk::TrackInstallation(const std::string& eventName, const PropertiesNode& properties) {
  PropertiesNode merged;
  merged.SetString("$ios_install_source", "");
  // Merged after the default is set, so a "$ios_install_source" given by the caller wins.
  merged.Merge(properties);
  Queue("track", eventName, std::move(merged));
}

void Sdk::TrackSignUp(const std::string& loginId) {
  std::shared_ptr<Instance> instance = Current();
  if (!instance) return;
  // The login id becomes the distinct id, so it must meet the distinct id's rule.
  const std::string problem = CheckId("Distinct ID", loginId);
  if (!problem.empty()) {
    ReportError(problem);
    return;
  }
  std::string originalId;
  {
    // Released before Enqueue is called, because Enqueue locks the same non-recursive mutex and
    // would otherwise deadlock.
    std::lock_guard<std::mutex> lock(instance->stateMutex);
    originalId = instance->distinctId;
  }
  RecordInput input;
  input.type = "track_signup";
  input.eventName = "$SignUp";
  input.distinctId = loginId;
  input.originalId = originalId;
  // False keeps loginId as the record's distinct id; true would overwrite it with the id being
  // replaced.
  instance->Enqueue(std::move(input), false);
  std::lock_guard<std::mutex> lock(instance->stateMutex);
  instance->distinctId = loginId;
  instance->isLoginId = true;
}

void Sdk::ProfileSet(const PropertiesNode& properties) { Queue("profile_set", "", properties); }
void Sdk::ProfileSet(const std::string& key, const std::string& value) {
  Queue("profile_set", "", OneString(key, value));
}
void Sdk::ProfileSet(const std::string& key, const char* value) {
  // Building a std::string from a null pointer is undefined, so null is turned into an empty
  // string first.
  ProfileSet(key, std::string(value ? value : ""));
}
void Sdk::ProfileSet(const std::string& key, double value) {
  Queue("profile_set", "", OneNumber(key, value));
}
// Keeps whole numbers exact: as a double, 1234567 would be written with six significant digits as
// 1.23457e+06.
void Sdk::ProfileSetInteger(const std::string& key, int64_t value) {
  Queue("profile_set", "", One(key, ValueNode::MakeInteger(value)));
}

void Sdk::ProfileSetOnce(const PropertiesNode& properties) {
  Queue("profile_set_once", "", properties);
}
void Sdk::ProfileSetOnce(const std::string& key, const std::string& value) {
  Queue("profile_set_once", "", OneString(key, value));
}
void Sdk::ProfileSetOnce(const std::string& key, const char* value) {
  ProfileSetOnce(key, std::string(value ? value : ""));
}
void Sdk::ProfileSetOnce(const std::string& key, double value) {
  Queue("profile_set_once", "", OneNumber(key, value));
}
void Sdk::ProfileSetOnceInteger(const std::string& key, int64_t value) {
  Queue("profile_set_once", "", One(key, ValueNode::MakeInteger(value)));
}

void Sdk::ProfileIncrement(const PropertiesNode& properties) {
  Queue("profile_increment", "", properties);
}
void Sdk::ProfileIncrement(const std::string& key, int64_t value) {
  Queue("profile_increment", "", One(key, ValueNode::MakeInteger(value)));
}

void Sdk::ProfileAppend(const std::string& key, const std::string& value) {
  PropertiesNode p;
  p.SetList(key, {value});
  Queue("profile_append", "", std::move(p));
}

void Sdk::RegisterSuperProperties(const PropertiesNode& properties) {
  std::shared_ptr<Instance> instance = Current();
  if (!instance) return;
  // A bad key here would make every later event record fail its check, so the
  // registration is refused instead.
  for (const auto& member : properties.Members()) {
    const std::string problem = CheckVariableName("Property Key", member.first);
    if (!problem.empty()) {
      ReportError(problem);
      return;
    }
  }
  std::lock_guard<std::mutex> lock(instance->stateMutex);
  instance->superProperties.Merge(properties);
  // Rebuilt even if only a value changed: BuildRecord compares just the number of fragments, so an
  // old text under the same key would go unnoticed.
  instance->superFragments = WriteMembers(instance->superProperties);
}

bool Sdk::Flush() {
  std::shared_ptr<Instance> instance = Current();
  return instance && instance->Flush();
}

void Sdk::Close() {
  std::shared_ptr<Instance> instance;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Only the swap happens under the mutex. The instance's own Close may wait for a batch in
    // progress, and meanwhile other callers already find no instance.
    instance.swap(g_instance);
  }
  if (instance) instance->Close();
}

}  // namespace collect_sdk
