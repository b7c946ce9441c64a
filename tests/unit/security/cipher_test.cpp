/*
 * Exercises the string cipher end to end: encrypt seals text into lower-case hex and decrypt opens
 * it, both with the key kept in the TempDataDir each test owns. The tests pin the exact error
 * texts, the order in which decrypt checks its input, that the key is fetched before any input is
 * looked at, and what a replaced key file does to values sealed earlier.
 */
#include <gtest/gtest.h>

#include "security/crypto.hpp"
#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::security {
namespace {

using test::error_of;

class Cipher : public ::testing::Test {
 protected:
  test::TempDataDir dir_;
};

TEST_F(Cipher, RoundTripsWithAFreshNonceEachTime) {
  for (const std::string plain : {"", "secret", "zoom \xe2\x9c\x93 token \"x\"\n"}) {
    auto first = encrypt(plain);
    auto second = encrypt(plain);
    ASSERT_TRUE(first && second) << error_of(first);
    // Hex of the plaintext plus 28 bytes: "secret" seals to 2 × (6 + 28) = 68 digits, and even the
    // empty string to 56.
    EXPECT_EQ(first->size(), 2 * (plain.size() + 28));
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    // Two seals of the same text must differ, so each carries its own random part.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(decrypt(*first), plain);
    EXPECT_EQ(decrypt(*second), plain);
  }
}

TEST_F(Cipher, AcceptsTheUpperCaseForm) {
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  std::string upper = *sealed;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(decrypt(upper), "token");
}

TEST_F(Cipher, ChecksTheInputInOrder) {
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  std::string altered = *sealed;
  // Flipping digit 30 changes byte 15 of the sealed value, which the cipher must then reject.
  altered[30] = altered[30] == '0' ? '1' : '0';
  const std::string cipher_failure(cipher_failure_text);
  struct Case {
    std::string text;
    std::string error;
  };
  // Parity is checked before the digits ("xyz" is odd), the digits before the size ("zz" is one
  // byte yet reports a bad character), and the size floor is 12 bytes: 22 digits are too short, 24
  // already reach the cipher.
  const Case cases[] = {
      {"", "Ciphertext too short"},
      {"abc", "Invalid hex string length"},
      {"xyz", "Invalid hex string length"},
      {"zz", "Invalid hex character"},
      {std::string(22, 'a'), "Ciphertext too short"},
      {std::string(24, 'a'), cipher_failure},
      {std::string(54, 'a'), cipher_failure},
      {std::string(56, 'a'), cipher_failure},
      {altered, cipher_failure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(decrypt(c.text)), c.error) << c.text;
}

TEST_F(Cipher, NamesThePositionOfInvalidUtf8InThePlaintext) {
  auto sealed = encrypt("ok\xff");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(error_of(decrypt(*sealed)),
            "Decrypted text is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2");
}

TEST_F(Cipher, ReportsAKeyFailureBeforeAnythingAboutTheInput) {
  test::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv no_home("HOME", std::nullopt);
  // "abc" would fail on its length, yet the missing key is reported first.
  EXPECT_EQ(error_of(decrypt("abc")), "Could not find config directory");
  EXPECT_EQ(error_of(encrypt("x")), "Could not find config directory");
}

TEST_F(Cipher, ValuesUnderAReplacedKeyFailWithTheCiphersText) {
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  // With the key gone, the next use makes a fresh 32-byte key, under which the old value no longer
  // opens.
  std::filesystem::remove(dir_.key_path());
  EXPECT_EQ(error_of(decrypt(*sealed)), cipher_failure_text);
  EXPECT_EQ(std::filesystem::file_size(dir_.key_path()), 32u);
}

}  // namespace
}  // namespace harvio::security
