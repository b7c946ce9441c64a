#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace harvio::security {

using Key = std::array<std::uint8_t, 32>;

// The key of the file ".key" in the data folder, made when the file is
// missing. Read anew on every call and never cached. Callers that race
// (threads or processes) all end up with the one key that stays in the file.
// The file is missing only when the path itself does not exist; a path that
// cannot be examined (a dangling or looping link included) fails with the
// operating system's text and is never replaced. Fails with "Could not find
// config directory" without a data home, with "Key file has N bytes,
// expected 32" for a file of another length (which is kept as it is), with
// "Key file is not a regular file" for a FIFO, a socket or a device (never
// opened, so never waited on), or with the operating system's text.
Result<Key> get_or_create_key();

// Lower-case hex of a fresh 12-byte nonce, the AES-256-GCM ciphertext and the
// 16-byte tag; 2 * (plaintext bytes + 28) characters.
Result<std::string> encrypt(std::string_view plaintext);

// The inverse of encrypt; hex digits of either case. Checks, in this order:
// the key, "Invalid hex string length", "Invalid hex character",
// "Ciphertext too short", the cipher's failure (wrong key, altered text, too
// short for a tag), then that the plaintext is UTF-8.
Result<std::string> decrypt(std::string_view ciphertext);

// What stopped a decrypt: the key could not be had (its file exists but
// cannot be read or has another length, or a new one cannot be written), the text is no ciphertext
// of the current key (the hex checks, too short, a tag that does not verify),
// or the plaintext is not UTF-8.
enum class DecryptFault { key, not_ours, not_utf8 };

struct DecryptFailure {
  DecryptFault fault;
  std::string text;  // the text that decrypt answers
};

// decrypt, with the kind of its failure.
std::expected<std::string, DecryptFailure> decrypt_telling_why(std::string_view ciphertext);

// Fails with the text that encrypt and decrypt would give for a key file that
// exists but cannot be read or has another length than 32 bytes (or a data
// folder that cannot be had). A missing key file is no failure: the next
// encrypt or decrypt makes one. Writes nothing.
Status check_key_file();

// Failure text of the cipher for every kind of authentication failure.
inline constexpr std::string_view cipher_failure_text = "Decryption failed";

std::string encode_hex(std::span<const std::uint8_t> bytes);

// "Invalid hex string length" for an odd length, "Invalid hex character" at
// the first pair that is not two hex digits.
Result<std::vector<std::uint8_t>> decode_hex(std::string_view text);

}  // namespace harvio::security
