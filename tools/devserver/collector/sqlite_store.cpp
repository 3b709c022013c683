/*
 * Stores records in one SQLite table through a single connection. OpenSqliteRecordStore opens the
 * database, creates the table if needed and hands the connection to the store, which closes it on
 * destruction. One mutex covers each operation, since the threads share that connection and its
 * transaction state.
 */
#include <sqlite3.h>

#include "collector/record_store.h"

namespace collector {

namespace {

class SqliteRecordStore : public RecordStore {
 public:
  explicit SqliteRecordStore(sqlite3* db) : m_db(db) {}
  ~SqliteRecordStore() override { sqlite3_close(m_db); }

  // The inserts run in one transaction, so a failure at the third record also undoes the first
  // two. The id in the input is ignored, because the table assigns its own.
  bool Add(const std::vector<StoredRecord>& records) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* insert = nullptr;
    // When this fails, insert stays null, the loop is skipped and the finalize below is a harmless
    // no-op.
    bool ok = sqlite3_prepare_v2(m_db,
                                 "INSERT INTO records (received_ms, type, event, distinct_id, "
                                 "json) VALUES (?, ?, ?, ?, ?)",
                                 -1, &insert, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < records.size(); ++i) {
      const StoredRecord& r = records[i];
      sqlite3_bind_int64(insert, 1, r.receivedMs);
      BindText(insert, 2, r.type);
      BindText(insert, 3, r.event);
      BindText(insert, 4, r.distinctId);
      BindText(insert, 5, r.json);
      ok = sqlite3_step(insert) == SQLITE_DONE;
      // Makes the statement ready to run again. The old bindings survive a reset, but the next
      // round replaces all five.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
  }

  // Ordering by id gives the order of insertion. The result is empty when the query cannot be
  // prepared.
  std::vector<StoredRecord> All() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<StoredRecord> out;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "SELECT id, received_ms, type, event, distinct_id, json FROM records "
                           "ORDER BY id",
                           -1, &select, nullptr) != SQLITE_OK) {
      return out;
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
      StoredRecord r;
      r.id = sqlite3_column_int64(select, 0);
      r.receivedMs = sqlite3_column_int64(select, 1);
      r.type = Text(select, 2);
      r.event = Text(select, 3);
      r.distinctId = Text(select, 4);
      r.json = Text(select, 5);
      out.push_back(std::move(r));
    }
    sqlite3_finalize(select);
    return out;
  }

  size_t Count() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    sqlite3_stmt* count = nullptr;
    // Stays 0 when the query fails.
    size_t n = 0;
    if (sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM records", -1, &count, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
      n = static_cast<size_t>(sqlite3_column_int64(count, 0));
    }
    sqlite3_finalize(count);
    return n;
  }

  // AUTOINCREMENT remembers the highest id used, so numbering goes on after the rows are deleted.
  void Clear() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    sqlite3_exec(m_db, "DELETE FROM records", nullptr, nullptr, nullptr);
  }

 private:
  // The explicit length keeps zero bytes inside the text. SQLITE_TRANSIENT makes SQLite take its
  // own copy, so the string need not outlive the call.
  static void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  // The byte count is asked for after the text, so it describes the UTF-8 form just fetched. A
  // NULL column becomes an empty string.
  static std::string Text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
  }

  mutable std::mutex m_mutex;
  sqlite3* m_db;
};

}  // namespace

std::unique_ptr<RecordStore> OpenSqliteRecordStore(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails. It holds the message, so the
    // text is copied before the close.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  char* message = nullptr;
  if (sqlite3_exec(db,
                   "CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "received_ms INTEGER NOT NULL, type TEXT NOT NULL, event TEXT NOT NULL, "
                   "distinct_id TEXT NOT NULL, json TEXT NOT NULL)",
                   nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : "cannot create the records table";
    // SQLite allocated the message, so its own free function must release it; null is accepted.
    sqlite3_free(message);
    sqlite3_close(db);
    return nullptr;
  }
  // A lock held by another connection is waited for up to 2000 ms before a statement fails as
  // busy.
  sqlite3_busy_timeout(db, 2000);
  return std::make_unique<SqliteRecordStore>(db);
}

}  // namespace collector
