// Every record's columns land in their own fields, in both directions: rows
// written by hand with a distinct value in every column read back into the
// right members, and rows the store writes hold each member in its column.
#include <gtest/gtest.h>

#include <utility>

#include "db/app_log.hpp"
#include "db/history.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "security/crypto.hpp"
#include "store_fixture.hpp"

namespace harvio::db {
namespace {

// Column name and SQL literal of its distinct value.
using Literals = std::vector<std::pair<std::string, std::string>>;

// Joins the column names with ", "; {{"id", "'a'"}, {"host", "'h'"}} gives "id, host". values_of
// does the same with the literals and gives "'a', 'h'".
std::string names_of(const Literals& literals) {
  std::string names;
  for (const auto& [name, literal] : literals)
    names += (names.empty() ? "" : ", ") + name;
  return names;
}

std::string values_of(const Literals& literals) {
  std::string values;
  for (const auto& [name, literal] : literals)
    values += (values.empty() ? "" : ", ") + literal;
  return values;
}

class Columns : public Store {
 protected:
  // The literals are pasted into the SQL as they are, so each must already be a valid SQL literal,
  // with text in quotes.
  void insert_by_hand(const std::string& table, const Literals& literals) {
    sql("INSERT INTO " + table + " (" + names_of(literals) + ") VALUES (" + values_of(literals) +
        ")");
  }

  // Each stored column, as SQLite quotes it, against the literal it should hold.
  void expect_stored(const std::string& table, const Literals& literals) {
    // query_one reads only the first row, so the table should hold a single row here. quote()
    // gives text back as 'x' and numbers bare, so 33.5 comes back as 33.5 and matches its literal.
    for (const auto& [name, literal] : literals) {
      EXPECT_EQ(query_one(db(), "SELECT quote(" + name + ") FROM " + table,
                          [](const Statement& row) { return row.text(0); }),
                literal)
          << table << "." << name;
    }
  }
};

// Every column gets a value no other column has, so two swapped columns show up as a mismatch.
const Literals recording_literals = {
    {"id", "'rec-id'"},
    {"meeting_id", "'meeting-id'"},
    {"meeting_name", "'meeting-name'"},
    {"host", "'host'"},
    {"start_time", "'start-time'"},
    {"duration", "11"},
    {"file_size", "22"},
    {"recording_type", "'recording-type'"},
    {"download_status", "'download-status'"},
    {"download_progress", "33.5"},
    {"local_path", "'local-path'"},
    {"download_url", "'download-url'"},
};

// The same values as recording_literals, so equality with a loaded row means each column filled
// its own member.
const Recording recording_values{
    "rec-id", "meeting-id",     "meeting-name",    "host", "start-time", 11,
    22,       "recording-type", "download-status", 33.5,   "local-path", "download-url"};

// Reads the hand-written row both singly and as a list, then clears the table, writes the record
// through the store and checks each column.
TEST_F(Columns, OfARecording) {
  insert_by_hand("recordings", recording_literals);
  EXPECT_EQ(load_recording(db(), "rec-id"), recording_values);
  EXPECT_EQ(load_recordings(db()), std::vector{recording_values});

  sql("DELETE FROM recordings");
  ASSERT_TRUE(insert_recordings(db(), std::vector{recording_values}));
  expect_stored("recordings", recording_literals);
}

TEST_F(Columns, OfTheSettings) {
  const Literals literals = {
      {"client_id", "'client-id'"},
      {"client_secret", "'client-secret'"},  // clear text stored before encryption
      {"redirect_uri", "'redirect-uri'"},
      {"download_folder", "'download-folder'"},
      {"auto_sync_interval", "'interval'"},
      {"parallel_downloads", "4"},
      {"retry_attempts", "5"},
      {"file_naming_pattern", "'pattern'"},
      {"theme", "'theme'"},
      {"sync_history_limit", "6"},
  };
  const Settings values{"client-id",
                        "client-secret",
                        "redirect-uri",
                        "download-folder",
                        "interval",
                        4,
                        5,
                        "pattern",
                        "theme",
                        6};
  // The table is emptied first so the hand-written row with id 1 is the only one.
  sql("DELETE FROM settings");
  auto with_id = literals;
  with_id.emplace_back("id", "1");
  insert_by_hand("settings", with_id);
  EXPECT_EQ(load_settings(db()), values);

  // Every column is set away from its expected value before writing, so a column that
  // write_settings skipped would keep its NULL, empty text or zero and fail expect_stored.
  sql("UPDATE settings SET client_id = NULL, redirect_uri = '', download_folder = '', "
      "auto_sync_interval = '', parallel_downloads = 0, retry_attempts = 0, "
      "file_naming_pattern = '', theme = '', sync_history_limit = 0");
  ASSERT_TRUE(write_settings(db(), values));
  auto clear = literals;
  // Removes client_secret, the second entry, because write_settings stores it encrypted; it is
  // checked below by decrypting it.
  clear.erase(clear.begin() + 1);
  expect_stored("settings", clear);
  auto secret = query_one(db(), "SELECT client_secret FROM settings",
                          [](const Statement& row) { return row.text(0); });
  ASSERT_TRUE(secret);
  EXPECT_EQ(security::decrypt(*secret), "client-secret");
}

TEST_F(Columns, OfTheTokens) {
  auto access = security::encrypt("access");
  auto refresh = security::encrypt("refresh");
  ASSERT_TRUE(access && refresh);
  // The hand-written token columns hold ciphertext, so load_tokens must decrypt them to give back
  // "access" and "refresh".
  insert_by_hand("zoom_tokens", {{"id", "1"},
                                 {"access_token", "'" + *access + "'"},
                                 {"refresh_token", "'" + *refresh + "'"},
                                 {"expires_at", "77"},
                                 {"scope", "'scope'"}});
  EXPECT_EQ(load_tokens(db()), ZoomTokens("access", "refresh", 77, "scope"));

  ASSERT_TRUE(save_tokens(db(), "access-2", "refresh-2", 88, "scope-2"));
  // The token columns are left out here because they hold ciphertext; they are decrypted and
  // compared below.
  expect_stored("zoom_tokens", {{"id", "1"}, {"expires_at", "88"}, {"scope", "'scope-2'"}});
  const auto stored = [this](const std::string& name) {
    auto text = query_one(db(), "SELECT " + name + " FROM zoom_tokens",
                          [](const Statement& row) { return row.text(0); });
    // A failed read passes its error through unchanged, so the comparison fails and shows that
    // error.
    return text ? security::decrypt(*text) : text;
  };
  EXPECT_EQ(stored("access_token"), "access-2");
  EXPECT_EQ(stored("refresh_token"), "refresh-2");
}

// History and logs are read through the getters that take no connection; get_app_logs(1) asks for
// at most one row.
TEST_F(Columns, OfTheHistoryAndTheLog) {
  insert_by_hand("sync_history", {{"id", "7"},
                                  {"sync_time", "'sync-time'"},
                                  {"status", "'status'"},
                                  {"records_found", "8"},
                                  {"error_message", "'error-message'"}});
  const SyncHistory history{7, "sync-time", "status", 8, "error-message"};
  EXPECT_EQ(get_sync_history(), std::vector{history});
  insert_by_hand("app_logs", {{"id", "9"},
                              {"timestamp", "'timestamp'"},
                              {"category", "'category'"},
                              {"level", "'level'"},
                              {"message", "'message'"}});
  const AppLog log{9, "timestamp", "category", "level", "message"};
  EXPECT_EQ(get_app_logs(1), std::vector{log});
}

}  // namespace
}  // namespace harvio::db
