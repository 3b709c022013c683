// analytics_bench [rounds]: builds a full queue of 1,024 typical event records, encodes
// it into its batches of 30 as the SDK posts them (record JSON, gzip level 9, Base64,
// percent-encoding) and, side by side, compresses the same batch JSON with zlib alone.
// Prints "sdk_seconds zlib_seconds body_bytes gzip_bytes", best of the rounds.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analytics/sdk/record.h"
#include "analytics/sdk/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kRecords = 1024;
// 1,024 records make 34 full batches and a last one of 4, so 35 bodies per round.
constexpr size_t kBatch = 30;

collect_sdk::ObjectNode SuperProperties() {
  collect_sdk::PropertiesNode p;
  p.SetString("$lib", "cpp");
  p.SetString("$lib_version", "0.9");
  p.SetString("kv_app_id", "ZelvanPDF_Installer");
  p.SetString("$app_id", "ZelvanPDF_Installer");
  p.SetString("$app_version", "1.0.0.1");
  p.SetString("kv_app_store", "official");
  p.SetString("kv_dlapp_id", "ZelvanPDF");
  p.SetString("kv_dlapp_version", "1.0");
  p.SetString("kv_platform", "windows");
  p.SetString("kv_edition", "china");
  p.SetString("$os", "Windows");
  p.SetString("$os_version", "Windows 10");
  p.SetString("kv_locale", "zh_CN");
  p.SetString("kv_language", "zh");
  p.SetString("kv_country", "CN");
  p.SetInteger("$screen_width", 1920);
  p.SetInteger("$screen_height", 1080);
  return p;
}

// Derives a record from its index alone, so runs are repeatable while neighbouring records still
// differ as real ones would. The index modulo 3 picks the event: 342 clicks, 341 tasks and 341
// views.
collect_sdk::RecordInput TypicalRecord(size_t i) {
  collect_sdk::RecordInput input;
  input.type = "track";
  // The number keeps 12 digits for the whole queue: record 1 gets 100000007919, record 1023 gets
  // 100008101137.
  input.distinctId = "5f2c8e1a-3b7d-4c90-9e41-" + std::to_string(100000000000ULL + i * 7919);
  switch (i % 3) {
    case 0:
      input.eventName = "KvEventClick";
      input.properties.SetString("kv_name", "\xe7\xab\x8b\xe5\x8d\xb3\xe5\xae\x89\xe8\xa3\x85");
      input.properties.SetString("kv_click_type", "Button");
      input.properties.SetString("kv_position", "install_page");
      break;
    case 1:
      input.eventName = "KvEventTask";
      input.properties.SetString("kv_task_name", "download");
      // Dividing by 7 mostly gives long fractions, so number formatting is part of the load:
      // record 1 has 12.642857..., record 7 exactly 13.5.
      input.properties.SetNumber("kv_task_elapsed", 12.5 + static_cast<double>(i) / 7);
      input.properties.SetString("kv_task_result", i % 2 ? "Success" : "Fail");
      input.properties.SetString("kv_reason", "code=" + std::to_string(1000 + i % 7));
      break;
    default:
      input.eventName = "KvEventView";
      input.properties.SetString("kv_name", "finish_page");
      input.properties.SetString("kv_title", "\xe5\xae\x89\xe8\xa3\x85\xe5\xae\x8c\xe6\x88\x90");
  }
  input.properties.SetString("kvc_ab", "IN");
  input.properties.SetBool("$is_first_time", i == 0);
  return input;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The reference side: compresses one batch with a fresh zlib state and returns the compressed
// size. State set-up and the output buffer are part of its measured time, whereas the SDK side
// reuses one encoder.
size_t DeflateOnly(const std::string& json) {
  z_stream s{};
  // Window bits 31 are 15 for the largest window plus 16 for a gzip wrapper, so the output has the
  // same container as the SDK's.
  deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // Sized from zlib's own upper bound so that a single Z_FINISH call can complete; any other
  // outcome aborts the run.
  std::string out(deflateBound(&s, static_cast<uLong>(json.size())) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json.data()));
  s.avail_in = static_cast<uInt>(json.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
  const size_t n = out.size() - s.avail_out;
  deflateEnd(&s);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so at least one round runs and the
  // results are filled in.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const collect_sdk::ObjectNode super = SuperProperties();
  // The shared properties are serialised once, outside the timed part; the records only point at
  // them, so both objects must outlive the rounds.
  const std::vector<std::string> superFragments = collect_sdk::WriteMembers(super);
  std::vector<collect_sdk::RecordInput> inputs;
  for (size_t i = 0; i < kRecords; ++i) inputs.push_back(TypicalRecord(i));

  // The batch JSON both sides compress (the record number and time are fixed so that
  // every round encodes the same bytes).
  std::vector<std::string> batchJson;
  // One deflate state for every batch, as an SDK instance keeps it.
  collect_sdk::GzipEncoder encoder;
  double bestSdk = 1e9, bestZlib = 1e9;
  size_t bodyBytes = 0, gzipBytes = 0;
  for (int round = 0; round < rounds; ++round) {
    // The SDK time covers building the records, splitting them and encoding the bodies.
    const Clock::time_point start = Clock::now();
    std::vector<std::string> records;
    records.reserve(kRecords);
    for (size_t i = 0; i < kRecords; ++i) {
      collect_sdk::RecordContext context;
      context.superProperties = &super;
      context.superFragments = &superFragments;
      context.nowMs = 1700000000000LL + static_cast<int64_t>(i);
      context.random1 = static_cast<uint32_t>(i * 31);
      context.random2 = static_cast<uint32_t>(i * 17);
      std::string json, error;
      if (!collect_sdk::BuildRecord(inputs[i], context, json, error)) return 1;
      records.push_back(std::move(json));
    }
    // The batches move out of the queue as they do in the SDK.
    std::vector<std::vector<std::string>> batches;
    // The end is clamped for the short last batch: at 1020 it is min(1024, 1050) = 1024.
    for (size_t at = 0; at < records.size(); at += kBatch) {
      const size_t end = std::min(records.size(), at + kBatch);
      // The strings left in records are moved from and must not be read afterwards.
      batches.emplace_back(std::make_move_iterator(records.begin() + at),
                           std::make_move_iterator(records.begin() + end));
    }
    size_t bytes = 0;
    for (const std::vector<std::string>& batch : batches) {
      std::string body, error;
      if (!collect_sdk::EncodeBatchBody(batch, encoder, body, error)) return 1;
      bytes += body.size();
    }
    // The clock stops before the batches are joined again below, so that extra work counts for
    // neither side.
    bestSdk = std::min(bestSdk, Seconds(Clock::now() - start));
    bodyBytes = bytes;

    batchJson.clear();
    for (const std::vector<std::string>& batch : batches) {
      batchJson.push_back(collect_sdk::JoinBatch(batch));
    }

    const Clock::time_point zstart = Clock::now();
    size_t zbytes = 0;
    for (const std::string& json : batchJson) zbytes += DeflateOnly(json);
    // The minimum drops rounds slowed by other activity on the machine. The two minima may come
    // from different rounds.
    bestZlib = std::min(bestZlib, Seconds(Clock::now() - zstart));
    gzipBytes = zbytes;
  }
  // The sizes are those of the last round, which stands for all since the input does not change.
  // The body size includes Base64 and percent-encoding, so it is not directly comparable with the
  // gzip size.
  std::printf("%.6f %.6f %zu %zu\n", bestSdk, bestZlib, bodyBytes, gzipBytes);
  return 0;
}
