// The staging file: records still queued when the SDK closes, one JSON object per line,
// posted by the next instance that uses the same path.
#pragma once

#include <string>
#include <vector>

namespace collect_sdk {

constexpr const char* kStagingFileName = "collect_sdk_staging.txt";

// The file for a staging path: inside it when it names a folder, else the path itself.
std::string StagingFilePath(const std::string& stagingPath);

// The records in the file, oldest first; lines that are not a JSON object are skipped.
// A missing file gives none.
std::vector<std::string> ReadStagedRecords(const std::string& file);

// Replaces the file's content with records, one per line, through a temporary file so
// that a crash never leaves half a file. False when it could not be written.
bool WriteStagedRecords(const std::string& file, const std::vector<std::string>& records);

}  // namespace collect_sdk
