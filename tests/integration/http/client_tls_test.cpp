#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "http/client.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/local_http_server.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::http {
namespace {

using testing::FakeZoomServer;
using testing::FileSpec;
using ::testing::HasSubstr;
using ::testing::Not;

// Deleters let unique_ptr free the OpenSSL key, the certificate and the file on every early
// return.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Builds an extension from its config text, with the certificate as both issuer and subject, and
// appends it at the end (-1). X509_add_ext stores its own copy, so the local one is freed either
// way.
bool add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr)
    return false;
  bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
bool write_self_signed(const std::filesystem::path& cert_file,
                       const std::filesystem::path& key_file) {
  // An EC P-256 key, fast to generate for each test.
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, CertFree> cert(X509_new());
  if (!key || !cert)
    return false;
  // Version is zero-based, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago to a day ahead, so small clock differences do not fail the check.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject, making the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  if (!add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
      X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
    return false;
  // Both files are closed by their unique_ptrs on return, so the PEM data is flushed before the
  // server reads it.
  std::unique_ptr<std::FILE, FileClose> cert_out(std::fopen(cert_file.c_str(), "w"));
  std::unique_ptr<std::FILE, FileClose> key_out(std::fopen(key_file.c_str(), "w"));
  return cert_out && key_out && PEM_write_X509(cert_out.get(), cert.get()) == 1 &&
         PEM_write_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

// A TLS server with a certificate of its own, made for this test, and a
// plain fake server beside it.
class HttpClientTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plain_.listening());
    ASSERT_TRUE(write_self_signed(cert_file(), key_file()));
    // Built only after the certificate files exist, since the server loads them from these paths.
    tls_ = std::make_unique<test::LocalHttpServer<httplib::SSLServer>>(cert_file().c_str(),
                                                                       key_file().c_str());
    auto& server = tls_->server();
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello over tls", "text/plain");
    });
    // Redirects to whatever address the "where" query parameter holds, so tests can chain
    // redirects through this server.
    server.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("where"));
    });
    ASSERT_TRUE(tls_->start());
    plain_.add_file("/file", FileSpec::bytes("plain bytes"));
  }
  // Stops the TLS server as the test ends.
  void TearDown() override { tls_.reset(); }

  std::filesystem::path cert_file() const { return folder_.root() / "cert.pem"; }
  std::filesystem::path key_file() const { return folder_.root() / "key.pem"; }
  std::string tls_url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(tls_->port()) + std::string(path);
  }
  // An address on the TLS server that redirects to `where`.
  std::string redirect_to(const std::string& where) const {
    // The target is query-encoded, so a nested address keeps its own ? and & inside the single
    // "where" value.
    return tls_url("/to?where=") + httplib::detail::encode_query_param(where);
  }
  // A client that trusts the generated certificate through ca_file; a default Client does not.
  Client trusting_client() const {
    ClientOptions options;
    options.ca_file = cert_file().string();
    return Client(options);
  }

  test::TempDataDir folder_;
  FakeZoomServer plain_;
  std::unique_ptr<test::LocalHttpServer<httplib::SSLServer>> tls_;
};

// Streams a GET into one string and passes any error text through unchanged, so streamed errors
// can be compared with buffered ones.
Result<std::string> stream_body(Client& client, const std::string& url) {
  std::string body;
  auto end = client.stream_get(
      {url, std::nullopt, {}}, [](const StreamHead&) { return true; },
      [&](std::span<const char> chunk) {
        body.append(chunk.data(), chunk.size());
        return true;
      });
  if (!end)
    return fail(std::move(end.error()));
  return body;
}

TEST_F(HttpClientTlsTest, CertificateTrustedThroughTheClientsCaFileIsAccepted) {
  auto client = trusting_client();
  auto response = client.send({Method::get, tls_url("/hello"), {}, {}, {}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "hello over tls");
}

// Without ca_file the self-signed certificate is refused on both paths. The error names the
// certificate but not the token.
TEST_F(HttpClientTlsTest, SelfSignedCertificateThatIsNotTrustedIsRefused) {
  Client client;
  auto url = tls_url("/hello?access_token=secret-token");
  auto response = client.send({Method::get, url, {}, {}, {}});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), HasSubstr("certificate"));
  EXPECT_THAT(response.error(), Not(HasSubstr("secret-token")));
  auto streamed = stream_body(client, url);
  ASSERT_FALSE(streamed);
  EXPECT_THAT(streamed.error(), HasSubstr("certificate"));
}

TEST_F(HttpClientTlsTest, RedirectsMayNeverLeaveHttpsForHttp) {
  auto plain_file = plain_.url_of("/file?access_token=secret-token");
  struct Case {
    std::string name;
    std::string url;
    std::optional<std::string> body;  // none: refused
  };
  // "https to HTTP" swaps in an uppercase scheme, so the check must ignore case. The chained case
  // refuses at the second hop, so the rule holds across the whole chain. Going from http to https
  // is allowed.
  const Case cases[] = {
      {"https to https", redirect_to(tls_url("/hello")), "hello over tls"},
      {"http to https", plain_.url_of("/redirect-to-tls"), "hello over tls"},
      {"https to http", redirect_to(plain_file), std::nullopt},
      {"https to HTTP", redirect_to("HTTP" + plain_file.substr(4)), std::nullopt},
      {"https to https to http", redirect_to(redirect_to(plain_file)), std::nullopt},
  };
  // Added after the cases are built but before the loop, since the cases hold only address
  // strings.
  plain_.add_file("/redirect-to-tls", FileSpec::redirect(tls_url("/hello")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = trusting_client();
    auto buffered = client.send({Method::get, c.url, {}, {}, {}});
    auto streamed = stream_body(client, c.url);
    if (c.body) {
      ASSERT_TRUE(buffered) << buffered.error();
      EXPECT_EQ(buffered->body, *c.body);
      ASSERT_TRUE(streamed) << streamed.error();
      EXPECT_EQ(*streamed, *c.body);
      continue;
    }
    ASSERT_FALSE(buffered);
    EXPECT_EQ(buffered.error(), "Redirect from https to http refused");
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error(), "Redirect from https to http refused");
  }
  // The plain file is never requested, so a refused redirect is refused before any connection to
  // the http target.
  EXPECT_TRUE(plain_.requests_to("/file").empty());
}

}  // namespace
}  // namespace harvio::http
