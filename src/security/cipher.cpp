/*
 * Seals and opens strings with AES-256-GCM under the key from get_or_create_key, laid out as
 * nonce, ciphertext and tag and carried as hex. encrypt and decrypt_telling_why each read the key,
 * move it into a ScopedKey and wipe the copy they got, so only the ScopedKey's copy reaches the
 * cipher and it is wiped when the call ends. seal and open_sealed work on raw bytes;
 * decrypt_telling_why sorts every failure into a DecryptFault, and decrypt keeps only the text.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "security/crypto.hpp"
#include "support/utf8.hpp"

namespace harvio::security {

namespace {

// The sealed layout is nonce (12) then ciphertext (as long as the plaintext) then tag (16), so a
// 5-byte plaintext seals to 33 bytes.
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Holds the key only for the duration of one call.
class ScopedKey {
 public:
  explicit ScopedKey(const Key& key) : key_(key) {}
  // Copying is deleted so the key bytes live in one ScopedKey and are wiped once, by the
  // destructor.
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  ~ScopedKey() { OPENSSL_cleanse(key_.data(), key_.size()); }
  const unsigned char* data() const { return key_.data(); }

 private:
  Key key_;
};

const unsigned char* as_bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Result<std::vector<std::uint8_t>> seal(const ScopedKey& key, std::string_view plaintext) {
  constexpr std::string_view failure = "Encryption failed";
  // Bounding the plaintext keeps the whole output length, and every int length handed to OpenSSL,
  // within INT_MAX.
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - nonce_size - tag_size)
    return fail(std::string(failure));
  std::vector<std::uint8_t> out(nonce_size + plaintext.size() + tag_size);
  // The random nonce is written straight into the output's first 12 bytes and is also the IV given
  // to the init below.
  if (RAND_bytes(out.data(), static_cast<int>(nonce_size)) != 1)
    return fail(std::string(failure));
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  int final_written = 0;
  const bool sealed =
      ctx &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) == 1 &&
      (plaintext.empty() ||
       EVP_EncryptUpdate(ctx.get(), out.data() + nonce_size, &written, as_bytes(plaintext),
                         static_cast<int>(plaintext.size())) == 1) &&
      EVP_EncryptFinal_ex(ctx.get(), out.data() + nonce_size + written, &final_written) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                          out.data() + nonce_size + plaintext.size()) == 1;
  if (!sealed)
    return fail(std::string(failure));
  return out;
}

// The one text for every failure of the cipher: a wrong key, an altered text,
// or too few bytes for a tag.
Result<std::string> open_sealed(const ScopedKey& key, std::span<const std::uint8_t> sealed) {
  const auto failure = [] { return fail(std::string(cipher_failure_text)); };
  // Fewer than 28 bytes cannot hold both nonce and tag; more than INT_MAX cannot be passed as an
  // int length.
  if (sealed.size() < nonce_size + tag_size || sealed.size() > static_cast<std::size_t>(INT_MAX))
    return failure();
  const auto nonce = sealed.first(nonce_size);
  const auto body = sealed.subspan(nonce_size, sealed.size() - nonce_size - tag_size);
  // The tag is copied into a mutable buffer because the ctrl call takes a non-const pointer.
  auto tag = std::vector<std::uint8_t>(sealed.end() - tag_size, sealed.end());
  std::string plaintext(body.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  int final_written = 0;
  const bool opened =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
      (body.empty() || EVP_DecryptUpdate(ctx.get(), out, &written, body.data(),
                                         static_cast<int>(body.size())) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size),
                          tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + written, &final_written) == 1;
  if (!opened) {
    // The buffer may hold decrypted bytes whose tag did not verify, so they are wiped before the
    // failure is answered.
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return failure();
  }
  return plaintext;
}

}  // namespace

Result<std::string> encrypt(std::string_view plaintext) {
  auto key = get_or_create_key();
  if (!key)
    return fail(std::move(key.error()));
  const ScopedKey scoped(*key);
  OPENSSL_cleanse(key->data(), key->size());
  auto sealed = seal(scoped, plaintext);
  if (!sealed)
    return fail(std::move(sealed.error()));
  return encode_hex(*sealed);
}

std::expected<std::string, DecryptFailure> decrypt_telling_why(std::string_view ciphertext) {
  const auto failure = [](DecryptFault fault, std::string text) {
    return std::unexpected(DecryptFailure{fault, std::move(text)});
  };
  auto key = get_or_create_key();
  if (!key)
    return failure(DecryptFault::key, std::move(key.error()));
  const ScopedKey scoped(*key);
  OPENSSL_cleanse(key->data(), key->size());
  auto sealed = decode_hex(ciphertext);
  if (!sealed)
    return failure(DecryptFault::not_ours, std::move(sealed.error()));
  // Only fewer than 12 bytes get this text; 12 to 27 bytes reach open_sealed and fail with the
  // cipher's text.
  if (sealed->size() < nonce_size)
    return failure(DecryptFault::not_ours, "Ciphertext too short");
  auto plaintext = open_sealed(scoped, *sealed);
  if (!plaintext)
    return failure(DecryptFault::not_ours, std::move(plaintext.error()));
  // UTF-8 is checked only after the tag has verified, so a not_utf8 fault always means a genuine
  // ciphertext of this key.
  if (auto bad = utf8_error(*plaintext))
    return failure(DecryptFault::not_utf8, "Decrypted text is not valid UTF-8: " + *bad);
  return std::move(*plaintext);
}

Result<std::string> decrypt(std::string_view ciphertext) {
  auto plaintext = decrypt_telling_why(ciphertext);
  if (!plaintext)
    return fail(std::move(plaintext.error().text));
  return std::move(*plaintext);
}

}  // namespace harvio::security
