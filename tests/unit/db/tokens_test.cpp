/*
 * Checks the token store on a fresh database from the Store fixture. save_tokens writes the
 * zoom_tokens row, load_tokens reads it back, and get_auth_status and disconnect_zoom report on it
 * and clear it. The helpers read the raw columns, so the stored text can be compared with what
 * load_tokens returns. Several tests damage the key file at dir_.key_path() between calls, to show
 * that each failure comes back as error text and leaves the row unchanged.
 */
#include "db/tokens.hpp"

#include <gtest/gtest.h>

#include "db/settings.hpp"
#include "security/crypto.hpp"
#include "store_fixture.hpp"

namespace harvio::db {
namespace {

namespace fs = std::filesystem;

using Tokens = Store;

// The three text columns of zoom_tokens exactly as stored, read without decryption; scope may be
// NULL.
struct StoredRow {
  std::string access;
  std::string refresh;
  std::optional<std::string> scope;
};

// One array maps each StoredRow member to its column, so it drives both the SELECT list and
// read_row.
constexpr std::array stored_columns{column<&StoredRow::access>("access_token"),
                                    column<&StoredRow::refresh>("refresh_token"),
                                    column<&StoredRow::scope>("scope")};

// A failed query records a non-fatal failure and yields an empty StoredRow, so the test can go on.
StoredRow stored_row(Connection& db) {
  auto row = query_one(db, "SELECT " + column_list(stored_columns) + " FROM zoom_tokens",
                       [](const Statement& st) { return read_row(st, stored_columns); });
  EXPECT_TRUE(row) << row.error();
  return row.value_or(StoredRow{});
}

// An error is recorded as a failure and gives nullopt, the same value an empty table gives.
std::optional<ZoomTokens> loaded(Connection& db) {
  auto tokens = load_tokens(db);
  EXPECT_TRUE(tokens) << tokens.error();
  return tokens.value_or(std::nullopt);
}

TEST_F(Tokens, NoRowIsNoneAndNotConnected) {
  EXPECT_EQ(loaded(db()), std::nullopt);
  EXPECT_EQ(get_auth_status(), false);
}

TEST_F(Tokens, AreStoredEncryptedAndReadBackInClear) {
  ASSERT_TRUE(save_tokens(db(), "tok-a", "tok-r", 1'700'000'000, "recording:read"));
  EXPECT_EQ(loaded(db()), ZoomTokens("tok-a", "tok-r", 1'700'000'000, "recording:read"));
  const StoredRow first = stored_row(db());
  // For the five-byte token the stored access text is 2 × (5 + 28) long, and none of its plain
  // text shows through.
  EXPECT_EQ(first.access.size(), 2u * (5 + 28));
  EXPECT_EQ(first.access.find("tok-"), std::string::npos);
  EXPECT_EQ(first.scope, "recording:read");

  // Saving the same tokens again must give different stored text, so each save encrypts afresh; a
  // nullopt scope is stored as NULL.
  ASSERT_TRUE(save_tokens(db(), "tok-a", "tok-r", 1'700'000'000, std::nullopt));
  const StoredRow second = stored_row(db());
  EXPECT_NE(second.access, first.access);
  EXPECT_NE(second.refresh, first.refresh);
  EXPECT_EQ(second.scope, std::nullopt);
  EXPECT_EQ(loaded(db()), ZoomTokens("tok-a", "tok-r", 1'700'000'000, std::nullopt));
}

// An expires_at of 1 is long past, yet the status stays true.
TEST_F(Tokens, AnExpiredRowStillCountsAsConnected) {
  ASSERT_TRUE(save_tokens(db(), "a", "r", 1, std::nullopt));
  EXPECT_EQ(get_auth_status(), true);
}

// With the key removed the stored text cannot be read, so the status is the cipher failure text;
// afterwards the key path holds a new 32-byte file.
TEST_F(Tokens, UnderALostKeyTheStatusIsTheCiphersText) {
  ASSERT_TRUE(save_tokens(db(), "a", "r", 1, std::nullopt));
  fs::remove(dir_.key_path());
  EXPECT_EQ(error_of(get_auth_status()), security::cipher_failure_text);
  EXPECT_EQ(fs::file_size(dir_.key_path()), 32u);
}

TEST_F(Tokens, AKeyFileOfTheWrongLengthFailsLoadAndSaveAndKeepsTheRow) {
  ASSERT_TRUE(save_tokens(db(), "a", "r", 1, "s"));
  const StoredRow before = stored_row(db());
  const std::string key = test::read_file(dir_.key_path());
  // Each length is cut from the key written twice: empty, one byte short, and the real key plus
  // one byte. Load and save both give the size text, the save must not touch the row, and putting
  // the key back makes the first tokens readable again.
  for (const std::size_t length : {0u, 31u, 33u}) {
    test::write_file(dir_.key_path(), (key + key).substr(0, length));
    const std::string expected = "Key file has " + std::to_string(length) + " bytes, expected 32";
    EXPECT_EQ(error_of(load_tokens(db())), expected);
    EXPECT_EQ(error_of(save_tokens(db(), "b", "q", 2, std::nullopt)), expected);
    EXPECT_EQ(stored_row(db()).access, before.access);
  }
  test::write_file(dir_.key_path(), key);
  EXPECT_EQ(loaded(db()), ZoomTokens("a", "r", 1, "s"));
}

TEST_F(Tokens, AFailedSaveLeavesTheRowAsItWas) {
  ASSERT_TRUE(save_tokens(db(), "a", "r", 1, "s"));
  const StoredRow before = stored_row(db());
  const std::string key = test::read_file(dir_.key_path());
  // A directory at the key path makes reading the key fail with the OS text.
  fs::remove(dir_.key_path());
  fs::create_directories(dir_.key_path());
  EXPECT_EQ(error_of(save_tokens(db(), "b", "q", 2, std::nullopt)), "Is a directory (os error 21)");
  fs::remove(dir_.key_path());
  test::write_file(dir_.key_path(), key);
  EXPECT_EQ(stored_row(db()).access, before.access);
  EXPECT_EQ(loaded(db()), ZoomTokens("a", "r", 1, "s"));
}

TEST_F(Tokens, AStoredValueOfTheWrongTypeGivesTheTypedText) {
  ASSERT_TRUE(save_tokens(db(), "a", "r", 1, std::nullopt));
  // expires_at is at index 2 of the row that load_tokens reads, so text there gives the typed
  // column error.
  sql("UPDATE zoom_tokens SET expires_at = 'soon'");
  EXPECT_EQ(error_of(load_tokens(db())), "Invalid column type Text at index: 2, name: expires_at");
}

TEST_F(Tokens, DisconnectRemovesOnlyTheTokenRow) {
  // Disconnecting with no row succeeds. After a save it clears the tokens but leaves the settings,
  // client id and secret included, as they were.
  EXPECT_TRUE(disconnect_zoom());
  ASSERT_TRUE(save_tokens(db(), "a", "r", 1, std::nullopt));
  auto settings = get_settings();
  settings->client_id = "cid";
  settings->client_secret = "sec";
  ASSERT_TRUE(save_settings(*settings));
  EXPECT_TRUE(disconnect_zoom());
  EXPECT_EQ(get_auth_status(), false);
  EXPECT_EQ(get_settings(), settings);
}

}  // namespace
}  // namespace harvio::db
