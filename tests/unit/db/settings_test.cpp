/*
 * Checks the single settings row through get_settings, load_settings and save_settings, on the
 * Store fixture with its key file under dir_. client_secret is stored encrypted under that key.
 * Stored text that does not decrypt is handed back as it is, while a key file that cannot be read
 * fails every load and save. The last tests show that the row is read strictly by column type,
 * with the driver's error texts.
 */
#include "db/settings.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "security/crypto.hpp"
#include "store_fixture.hpp"

namespace harvio::db {
namespace {

namespace fs = std::filesystem;

using SettingsRow = Store;

// Every field differs from the default row, and 0, -4 and -1 show that numbers are saved as given,
// with no range check.
Settings custom_settings() {
  return Settings{"client", "s3cret", "http://127.0.0.1:1/cb", "/dl", "sometimes", 0, -4, "{id}",
                  "light",  -1};
}

// A failed query gives "(unreadable)", so it cannot match either a NULL secret (nullopt) or a real
// stored value.
std::optional<std::string> stored_secret(Connection& db) {
  return query_one(db, "SELECT client_secret FROM settings WHERE id = 1",
                   [](const Statement& row) { return row.optional_text(0); })
      .value_or("(unreadable)");
}

TEST_F(SettingsRow, SavesEveryFieldAsGivenAndTheSecretEncrypted) {
  ASSERT_TRUE(save_settings(custom_settings()));
  EXPECT_EQ(get_settings(), custom_settings());
  const auto first = stored_secret(db());
  ASSERT_TRUE(first);
  // The stored secret is 68 lowercase hex digits, i.e. 2 × (6 + 28) bytes' worth, never the clear
  // text.
  EXPECT_EQ(first->size(), 2 * (6 + 28));
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);

  ASSERT_TRUE(save_settings(custom_settings()));
  // Saving the same secret again stores different text, so each encryption of one value differs.
  EXPECT_NE(stored_secret(db()), first);
}

TEST_F(SettingsRow, AnAbsentSecretIsStoredAsNull) {
  auto settings = custom_settings();
  settings.client_secret.reset();
  settings.client_id.reset();
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(stored_secret(db()), std::nullopt);
  EXPECT_EQ(get_settings(), settings);
}

TEST_F(SettingsRow, ASecretThatCannotBeACiphertextOfTheKeyIsAnsweredAsStored) {
  // other_key is encrypted under the current key before that key file is overwritten with 32 'n'
  // bytes.
  auto other_key = security::encrypt("under the old key");
  ASSERT_TRUE(other_key);
  test::write_file(dir_.key_path(), std::string(32, 'n'));
  // Clear text saved before encryption, whatever it looks like, and a
  // ciphertext of another key.
  const std::string legacy[] = {"plain secret", "abc", "abcd", std::string(56, 'a'), *other_key};
  // Each value is spliced into the SQL unquoted, which works only because none of them contains a
  // quote.
  for (const std::string& stored : legacy) {
    sql("UPDATE settings SET client_secret = '" + stored + "'");
    // None of these decrypts under the new key, so each must come back exactly as stored.
    EXPECT_EQ(get_settings()->client_secret, stored);
  }

  sql("UPDATE settings SET client_secret = 'plain secret'");
  // Saving re-encrypts the clear text that was read, and it still reads back as the same text.
  ASSERT_TRUE(save_settings(*get_settings()));
  EXPECT_NE(stored_secret(db()), "plain secret");
  EXPECT_EQ(get_settings()->client_secret, "plain secret");

  // Under a lost key the stored text itself comes back; saving repairs it.
  const auto sealed = stored_secret(db());
  fs::remove(dir_.key_path());
  // With the key file gone, the load creates a new 32-byte key; the old ciphertext does not
  // decrypt under it and is returned as stored.
  EXPECT_EQ(get_settings()->client_secret, sealed);
  EXPECT_EQ(fs::file_size(dir_.key_path()), 32u);
  auto repaired = *get_settings();
  repaired.client_secret = "plain secret";
  // Saving the clear text again encrypts it under the new key, after which it decrypts normally.
  ASSERT_TRUE(save_settings(repaired));
  EXPECT_EQ(get_settings()->client_secret, "plain secret");
}

TEST_F(SettingsRow, AKeyFileThatCannotBeReadFailsLoadAndSaveAndKeepsTheSecret) {
  ASSERT_TRUE(save_settings(custom_settings()));
  const auto sealed = stored_secret(db());
  const std::string key = test::read_file(dir_.key_path());
  struct Breakage {
    std::function<void()> apply;
    std::string text;
  };
  // A directory, an empty file and a 33-byte file each stand for a key that exists but cannot be
  // used.
  const Breakage breakages[] = {
      {[&] {
         fs::remove(dir_.key_path());
         fs::create_directories(dir_.key_path());
       },
       "Is a directory (os error 21)"},
      {[&] { test::write_file(dir_.key_path(), ""); }, "Key file has 0 bytes, expected 32"},
      {[&] { test::write_file(dir_.key_path(), key + "\n"); },
       "Key file has 33 bytes, expected 32"},
  };
  auto without_secret = custom_settings();
  without_secret.client_secret.reset();
  without_secret.theme = "dark";
  auto other_secret = custom_settings();
  other_secret.client_secret = "another";
  for (const Breakage& breakage : breakages) {
    SCOPED_TRACE(breakage.text);
    breakage.apply();
    // get_settings, load_settings and save_settings must all fail with the same text.
    EXPECT_EQ(error_of(get_settings()), breakage.text);
    EXPECT_EQ(error_of(load_settings(db())), breakage.text);
    // Saving with no secret at all fails too, so save reads the key even when there is nothing to
    // encrypt.
    for (const Settings& attempt : {without_secret, other_secret})
      EXPECT_EQ(error_of(save_settings(attempt)), breakage.text);
    // No failed save may touch the stored ciphertext.
    EXPECT_EQ(stored_secret(db()), sealed);

    // remove_all is needed because the first breakage leaves a directory; putting the original key
    // back must make the saved row readable again.
    fs::remove_all(dir_.key_path());
    test::write_file(dir_.key_path(), key);
    EXPECT_EQ(get_settings(), custom_settings());
  }
}

TEST_F(SettingsRow, ASecretOfTheKeyThatIsNotUtf8FailsTheLoad) {
  // The text decrypts, but its byte at index 2 is not valid UTF-8, which makes the load fail
  // instead of returning raw text.
  auto sealed = security::encrypt("ok\xff");
  ASSERT_TRUE(sealed);
  sql("UPDATE settings SET client_secret = '" + *sealed + "'");
  EXPECT_EQ(error_of(get_settings()),
            "Decrypted text is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2");
}

TEST_F(SettingsRow, AFailedEncryptionWritesNothing) {
  const auto before = get_settings();
  // With the key path a directory, encryption fails before anything is written, so the row is the
  // same as before.
  fs::create_directories(dir_.key_path());
  EXPECT_EQ(error_of(save_settings(custom_settings())), "Is a directory (os error 21)");
  EXPECT_EQ(get_settings(), before);
}

TEST_F(SettingsRow, SavingWithoutARowSucceedsAndChangesNothing) {
  sql("DELETE FROM settings");
  // The save succeeds without touching any row, and it does not create a new one.
  EXPECT_TRUE(save_settings(custom_settings()));
  EXPECT_EQ(error_of(get_settings()), "Query returned no rows");
}

TEST_F(SettingsRow, IsReadStrictlyByType) {
  struct Case {
    std::string change;
    std::string error;
  };
  // The index in each message is the column's position in the order the row is read: client_id 0,
  // client_secret 1, redirect_uri 2, and so on up to sync_history_limit 9.
  const Case cases[] = {
      {"sync_history_limit = NULL",
       "Invalid column type Null at index: 9, name: sync_history_limit"},
      {"parallel_downloads = 2147483648", "Integer 2147483648 out of range at index 5"},
      {"retry_attempts = -2147483649", "Integer -2147483649 out of range at index 6"},
      {"retry_attempts = 2.5", "Invalid column type Real at index: 6, name: retry_attempts"},
      {"parallel_downloads = 'three'",
       "Invalid column type Text at index: 5, name: parallel_downloads"},
      {"theme = X'35'", "Invalid column type Blob at index: 8, name: theme"},
      {"client_id = X'00'", "Invalid column type Blob at index: 0, name: client_id"},
      {"client_secret = X'01'", "Invalid column type Blob at index: 1, name: client_secret"},
      {"redirect_uri = CAST(X'61FF' AS TEXT)",
       "Conversion error from type Text at index: 2, invalid utf-8 sequence of 1 bytes from index "
       "1"},
      {"file_naming_pattern = CAST(X'E282' AS TEXT)",
       "Conversion error from type Text at index: 7, incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases) {
    // The savepoint undoes each change, so every case starts from the same valid row.
    sql("SAVEPOINT change");
    sql("UPDATE settings SET " + c.change);
    EXPECT_EQ(error_of(load_settings(db())), c.error) << c.change;
    sql("ROLLBACK TO change");
    sql("RELEASE change");
  }
  // Exactly the 32-bit minimum and maximum are accepted.
  sql("UPDATE settings SET parallel_downloads = -2147483648, retry_attempts = 2147483647");
  EXPECT_EQ(load_settings(db())->parallel_downloads, -2147483648);
}

TEST_F(SettingsRow, AMissingTableGivesSQLitesText) {
  sql("DROP TABLE settings");
  // The error text is SQLite's own message, passed through unchanged.
  EXPECT_EQ(error_of(get_settings()), "no such table: settings");
}

}  // namespace
}  // namespace harvio::db
