/*
 * Integration tests for the Zoom OAuth token exchange and refresh functions, run against three
 * kinds of local server. The fixture's FakeZoomServer knows one client id and secret; tests seed
 * it with codes, refresh tokens or canned failure answers, call exchange_code_for_token or
 * refresh_access_token, then check either the tokens or the exact error text, plus the requests
 * the fake recorded. An echoing endpoint quotes back every spelling of what it received, so that
 * the error text can be checked for redaction in each encoding. A raw server that paces its answer
 * checks the answer time bound.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/fake_zoom_server.hpp"
#include "support/local_http_server.hpp"
#include "support/raw_http_server.hpp"
#include "support/url_encode.hpp"
#include "zoom/api.hpp"
#include "zoom/form.hpp"

namespace harvio::zoom {
namespace {

using testing::CannedAnswer;
using testing::FakeZoomServer;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view client_id = "my id";
// The id holds a space and the secret holds a colon and a non-ASCII letter, so the Basic
// credential and every encoding below have something to escape.
constexpr std::string_view client_secret = "s3cr:et ü";

class TokenEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test at once if the fake could not bind, before any call would fail for an
    // unrelated reason.
    ASSERT_TRUE(server_.listening());
    server_.set_client(std::string(client_id), std::string(client_secret));
  }

  // Endpoints of a port where nothing listens.
  static Endpoints nowhere() {
    // The server is destroyed when the function returns, so the returned endpoints name its
    // now-unused port.
    FakeZoomServer gone;
    return gone.endpoints();
  }

  FakeZoomServer server_;
};

TEST_F(TokenEndpointTest, ExchangeSendsBasicAuthorisationAndTheFormAndReadsTheTokens) {
  const std::string redirect = "http://localhost:57351/oauth/callback?x=a b&é";
  server_.add_code("the-code", redirect);
  server_.set_expires_in(3599);
  auto tokens =
      exchange_code_for_token(server_.endpoints(), client_id, client_secret, "the-code", redirect);
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, server_.last_access_token());
  EXPECT_EQ(tokens->refresh_token, server_.last_refresh_token());
  EXPECT_EQ(tokens->expires_in, 3599);
  EXPECT_TRUE(tokens->scope);

  auto sent = server_.requests_to("/oauth/token");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  // The credential is "id:secret" joined with one colon, with the secret's own colon left as it
  // is.
  EXPECT_EQ(sent[0].header("Authorization"), "Basic " + base64_encode("my id:s3cr:et ü"));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(sent[0].has_header("User-Agent"));
  EXPECT_EQ(sent[0].param("grant_type"), "authorization_code");
  EXPECT_EQ(sent[0].param("code"), "the-code");
  EXPECT_EQ(sent[0].param("redirect_uri"), redirect);
  EXPECT_THAT(sent[0].body, HasSubstr("callback%3Fx%3Da+b%26%C3%A9"));
}

// A code is accepted once; the second exchange gets a 400, and its error quotes the answer body
// verbatim after the status.
TEST_F(TokenEndpointTest, ReusedCodeFailsWithTheStatusAndBody) {
  server_.add_code("once");
  ASSERT_TRUE(exchange_code_for_token(server_.endpoints(), client_id, client_secret, "once", "r"));
  auto again = exchange_code_for_token(server_.endpoints(), client_id, client_secret, "once", "r");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            "Zoom Token exchange returned status 400 Bad Request: "
            R"({"reason":"Invalid authorization code","error":"invalid_grant"})");
}

// The canned body echoes both the code and the secret; the error text must replace each with
// "[redacted]" instead of quoting it.
TEST_F(TokenEndpointTest, AnswerThatEchoesASecretHasItRedacted) {
  server_.set_token_failure(CannedAnswer{
      400, R"({"reason":"Invalid authorization code code-XYZ for s3cr:et ü"})", "text/plain"});
  auto exchange =
      exchange_code_for_token(server_.endpoints(), client_id, client_secret, "code-XYZ", "r");
  ASSERT_FALSE(exchange);
  EXPECT_THAT(exchange.error(), Not(HasSubstr("code-XYZ")));
  EXPECT_THAT(exchange.error(), Not(HasSubstr("s3cr:et")));
  EXPECT_THAT(exchange.error(), HasSubstr("Invalid authorization code [redacted]"));
}

TEST_F(TokenEndpointTest, AHugeErrorBodyIsQuotedUpToItsBound) {
  // 16 << 20 is 16 MiB of 'x'; the error quotes only the first 4096 bytes and then a three-byte
  // marker.
  server_.set_token_failure(CannedAnswer{400, std::string(16 << 20, 'x'), "text/plain"});
  auto exchange = exchange_code_for_token(server_.endpoints(), client_id, client_secret, "c", "r");
  ASSERT_FALSE(exchange);
  EXPECT_EQ(exchange.error(), "Zoom Token exchange returned status 400 Bad Request: " +
                                  std::string(4096, 'x') + "\xE2\x80\xA6");
}

// Each refresh hands out a new refresh token, and the used one is refused with 401. The refresh
// error puts the colon before the status and quotes no body.
TEST_F(TokenEndpointTest, RefreshRotatesAndAnOldRefreshTokenIsRefused) {
  server_.add_refresh_token("refresh-old");
  auto fresh = refresh_access_token(server_.endpoints(), client_id, client_secret, "refresh-old");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->refresh_token, server_.last_refresh_token());
  auto sent = server_.requests_to("/oauth/token");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param("grant_type"), "refresh_token");
  EXPECT_EQ(sent[0].param("refresh_token"), "refresh-old");

  auto stale = refresh_access_token(server_.endpoints(), client_id, client_secret, "refresh-old");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "Zoom Token refresh returned status: 401 Unauthorized");

  auto next =
      refresh_access_token(server_.endpoints(), client_id, client_secret, fresh->refresh_token);
  ASSERT_TRUE(next) << next.error();
}

// Collects 6 bits per alphabet character and emits a byte whenever 8 or more bits are pending; it
// stops at the first character outside the alphabet, such as '=' padding. For "TWE=": T(19) and
// W(22) give 1238, and 1238 >> 4 is 77 ('M'); E(4) gives 79236, and (79236 >> 2) & 0xFF is 97
// ('a'); '=' ends it with "Ma".
std::string base64_decode(std::string_view text) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const auto at = alphabet.find(c);
    if (at == std::string_view::npos)
      break;
    bits = bits << 6 | static_cast<unsigned>(at);
    if ((count += 6) >= 8)
      out += static_cast<char>(bits >> (count -= 8) & 0xFF);
  }
  return out;
}

// `text` as a JSON string carries it, inside the quotes: "/" as "\/" and
// every non-ASCII character as a "\u" escape with lower-case hex.
std::string json_escaped(std::string_view text) {
  // The dump is on one line, and the substr below cuts off its surrounding quote characters.
  auto quoted = json::Value(std::string(text)).dump(-1, ' ', true);
  std::string out;
  for (char c : std::string_view(quoted).substr(1, quoted.size() - 2))
    out += c == '/' ? std::string("\\/") : std::string(1, c);
  return out;
}

// Lower-cases the two characters after each '%', clipped at the string's end, so "%C3%A9" becomes
// "%c3%a9".
std::string lower_hex(std::string text) {
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
    for (std::size_t i = at + 1; i < std::min(at + 3, text.size()); ++i)
      text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return text;
}

std::string without_padding(std::string base64) {
  // With no '=', find gives npos and the whole string is kept.
  return base64.substr(0, base64.find('='));
}

// Every spelling of `secret` that the echoing endpoint below shows.
std::vector<std::string> echoed_forms(std::string_view secret) {
  // Five spellings: raw, form-encoded component, URL-encoded, URL-encoded with lower-case hex, and
  // JSON-escaped.
  return {std::string(secret), form_urlencode_component(secret), url_encode(secret),
          lower_hex(url_encode(secret)), json_escaped(secret)};
}

// The base64 spellings of the client secret and of the Basic credential.
std::vector<std::string> echoed_base64(std::string_view secret) {
  const auto alone = base64_encode(secret);
  const auto basic = base64_encode(fmt::format("{}:{}", client_id, secret));
  // Unpadded variants are listed too, so a quote that drops the padding still counts as a leak.
  return {alone, without_padding(alone), basic, without_padding(basic)};
}

// A token endpoint that refuses every request and quotes it back: each
// header, the body, the base64 spellings of `echoed_base64`, and each of the
// decoded credential, client secret and form values in the spellings of
// `echoed_forms`. It answers 401 to a credential other than
// "my id:s3cr:et ü" and 400 to the right one.
class EchoingTokenEndpoint {
 public:
  EchoingTokenEndpoint() {
    // Builds the echo from the headers, the raw body, the base64 spellings of the secret, and
    // every spelling of the credential, the secret and each decoded form value.
    local_.server().Post("/oauth/token", [](const httplib::Request& req, httplib::Response& res) {
      std::string echo;
      for (const auto& [name, value] : req.headers)
        echo += fmt::format("{}: {}\n", name, value);
      echo += req.body + "\n";
      // substr(6) skips the "Basic " prefix.
      const auto basic = req.get_header_value("Authorization").substr(6);
      const auto credential = base64_decode(basic);
      // Splits at the first colon, so "my id:s3cr:et ü" yields the secret "s3cr:et ü" with its own
      // colon kept.
      const auto secret = credential.substr(credential.find(':') + 1);
      for (const auto& form : echoed_base64(secret))
        echo += form + "\n";
      std::vector<std::string> quoted{credential, secret};
      for (const auto& [name, value] : form_urldecode(req.body))
        quoted.push_back(value);
      for (const auto& text : quoted) {
        for (const auto& form : echoed_forms(text))
          echo += form + "\n";
      }
      // Only the exact known credential gets 400; any other gets 401, and both answers carry the
      // same echo.
      res.status = credential == fmt::format("{}:{}", client_id, client_secret) ? 400 : 401;
      res.set_content(echo, "text/plain");
    });
    // Started only after the route is registered, so the first request finds the handler.
    local_.start();
  }

  Endpoints endpoints() const {
    Endpoints endpoints;
    // Only oauth_base is set; the token path is appended to it by the code under test.
    endpoints.oauth_base = fmt::format("http://127.0.0.1:{}", local_.port());
    return endpoints;
  }

 private:
  test::LocalHttpServer<httplib::Server> local_;
};

TEST(TokenEndpointEcho, WrongClientSecretIsRefused) {
  EchoingTokenEndpoint endpoint;
  // The wrong secret holds a space, '/', '+' and 'é', so each of its spellings differs from the
  // others.
  const std::string wrong = "wr ong/+é";
  auto tokens = exchange_code_for_token(endpoint.endpoints(), client_id, wrong, "the-code", "r");
  ASSERT_FALSE(tokens);
  EXPECT_THAT(tokens.error(), HasSubstr("Zoom Token exchange returned status 401 Unauthorized: "));
  // Even on 401 the echo is quoted, but the Authorization header's value must appear only as
  // "[redacted]".
  EXPECT_THAT(tokens.error(), HasSubstr("Authorization: Basic [redacted]"));
  for (const auto& form : echoed_forms(wrong))
    EXPECT_THAT(tokens.error(), Not(HasSubstr(form))) << form;
  for (const auto& form : echoed_base64(wrong))
    EXPECT_THAT(tokens.error(), Not(HasSubstr(form))) << form;
}

TEST(TokenEndpointEcho, EverySpellingOfWhatWasSentIsRedacted) {
  EchoingTokenEndpoint endpoint;
  // The code holds a space, '+', '/', 'ü', '=' and '&', each escaped differently by form, URL and
  // JSON encoding, so every spelling is a distinct string to look for.
  const std::string code = "co de+/ü=&";
  auto tokens = exchange_code_for_token(endpoint.endpoints(), client_id, client_secret, code,
                                        "http://localhost:57351/oauth/callback");
  ASSERT_FALSE(tokens);
  EXPECT_THAT(tokens.error(), HasSubstr("Zoom Token exchange returned status 400 Bad Request: "));
  for (std::string_view secret : {std::string_view(code), client_secret}) {
    for (const auto& form : echoed_forms(secret))
      EXPECT_THAT(tokens.error(), Not(HasSubstr(form))) << form;
  }
  for (const auto& form : echoed_base64(client_secret))
    EXPECT_THAT(tokens.error(), Not(HasSubstr(form))) << form;
  // What is no secret is still quoted.
  EXPECT_THAT(tokens.error(), HasSubstr("grant_type=authorization_code"));
  // The form-encoded redirect URI carries no secret and stays visible.
  EXPECT_THAT(tokens.error(), HasSubstr("http%3A%2F%2Flocalhost%3A57351%2Foauth%2Fcallback"));
}

TEST_F(TokenEndpointTest, FailureTextsOfBothOperations) {
  struct Case {
    std::optional<CannedAnswer> answer;  // none: nothing listens
    std::string exchange;
    std::string refresh;
  };
  const auto dead = nowhere();
  const auto address = dead.oauth_base + "/oauth/token";
  // Four cases: nothing listening, a non-JSON body, JSON lacking refresh_token, and a 503 with an
  // empty body. Both decoding cases give the same text; only the exchange error quotes a body
  // after the status.
  const Case cases[] = {
      {std::nullopt, "Network request failed: error sending request for url (" + address + ")",
       "Token refresh request failed: error sending request for url (" + address + ")"},
      {CannedAnswer{200, "<html>", "text/html"},
       "Failed to parse token response: error decoding response body",
       "Failed to parse refresh token response: error decoding response body"},
      {CannedAnswer{200, R"({"access_token":"a","expires_in":1})", "application/json"},
       "Failed to parse token response: error decoding response body",
       "Failed to parse refresh token response: error decoding response body"},
      {CannedAnswer{503, "", "text/plain"},
       "Zoom Token exchange returned status 503 Service Unavailable: ",
       "Zoom Token refresh returned status: 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exchange);
    // Clears the canned failure in the first case, where the dead endpoints are used instead.
    server_.set_token_failure(c.answer);
    auto endpoints = c.answer ? server_.endpoints() : dead;
    auto exchange = exchange_code_for_token(endpoints, client_id, client_secret, "c", "r");
    ASSERT_FALSE(exchange);
    EXPECT_EQ(exchange.error(), c.exchange);
    auto refresh = refresh_access_token(endpoints, client_id, client_secret, "rt");
    ASSERT_FALSE(refresh);
    EXPECT_EQ(refresh.error(), c.refresh);
  }
}

TEST_F(TokenEndpointTest, TokenAnswerNestedTooDeepFailsWithItsDetail) {
  // 100000 nested brackets under a key the result does not use; parsing still hits the depth limit
  // and reports it instead of skipping the value.
  const auto deep = R"({"access_token":"a","refresh_token":"r","expires_in":1,"skipped":)" +
                    std::string(100000, '[') + std::string(100000, ']') + "}";
  server_.set_token_failure(CannedAnswer{200, deep, "application/json"});
  auto exchange = exchange_code_for_token(server_.endpoints(), client_id, client_secret, "c", "r");
  ASSERT_FALSE(exchange);
  EXPECT_EQ(exchange.error(), "Failed to parse token response: recursion limit exceeded");
  auto refresh = refresh_access_token(server_.endpoints(), client_id, client_secret, "rt");
  ASSERT_FALSE(refresh);
  EXPECT_EQ(refresh.error(), "Failed to parse refresh token response: recursion limit exceeded");
}

TEST_F(TokenEndpointTest, TokenAnswerThatBreaksOffIsABodyFailure) {
  // Served as a file below "/cut", so that the answer can be cut mid-body.
  auto cut = testing::FileSpec::bytes(
      R"({"access_token":"a","refresh_token":"r","expires_in":60}                    )");
  cut.content_type = "application/json";
  cut.chunk_size = 10;
  // The body is longer than 30 bytes, so sending 10-byte chunks and stopping after 30 drops the
  // connection mid-body.
  cut.cut_after = 30;
  server_.add_file("/cut/oauth/token", cut);
  auto endpoints = server_.endpoints();
  // The request path becomes /cut/oauth/token, which is where the file was added.
  endpoints.oauth_base += "/cut";
  auto exchange = exchange_code_for_token(endpoints, client_id, client_secret, "c", "r");
  ASSERT_FALSE(exchange);
  EXPECT_EQ(exchange.error(), "Failed to parse token response: error decoding response body");
  auto refresh = refresh_access_token(endpoints, client_id, client_secret, "rt");
  ASSERT_FALSE(refresh);
  EXPECT_EQ(refresh.error(),
            "Failed to parse refresh token response: error decoding response body");
}

TEST(TokenEndpointTimeBound, AnAnswerThatTricklesFailsOnceTheBoundHasPassed) {
  const std::string body = R"({"access_token":"a","refresh_token":"r","expires_in":60})";
  // substr(17) drops "HTTP/1.1 200 OK\r\n", whose 17 characters the first case already sends in
  // at_once.
  const std::string rest_of_head = testing::json_head(body.size()).substr(17);
  struct Case {
    std::string at_once, trickled, rest;
    std::string exchange;  // ADDRESS stands for the token endpoint's address
    std::string refresh;
  };
  // The first case trickles inside the X-Slow header line, so the head never completes in time and
  // it fails as a network error. The second sends a full head whose length counts the six trickled
  // spaces, so it fails as a body error.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nX-Slow: ", "aaaaaa", "\r\n" + rest_of_head + body,
       "Network request failed: error sending request for url (ADDRESS)",
       "Token refresh request failed: error sending request for url (ADDRESS)"},
      {testing::json_head(6 + body.size()), "      ", body,
       "Failed to parse token response: error decoding response body",
       "Failed to parse refresh token response: error decoding response body"},
  };
  // Two seconds for the whole answer; each case trickles past this bound.
  const RequestLimits limits{.answer_time = std::chrono::seconds(2)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exchange);
    testing::RawHttpServer server(testing::PacedAnswer{c.at_once, c.trickled, c.rest});
    ASSERT_TRUE(server.listening());
    Endpoints endpoints;
    endpoints.oauth_base = server.url_of("");
    // Replaces the 7-character "ADDRESS" placeholder with this server's URL plus "/oauth/token",
    // since the port is known only once the server is running.
    auto with_address = [&](std::string text) {
      if (auto at = text.find("ADDRESS"); at != std::string::npos)
        text.replace(at, 7, server.url_of("") + "/oauth/token");
      return text;
    };
    auto exchange = exchange_code_for_token(endpoints, client_id, client_secret, "c", "r", limits);
    ASSERT_FALSE(exchange);
    EXPECT_EQ(exchange.error(), with_address(c.exchange));
    auto refresh = refresh_access_token(endpoints, client_id, client_secret, "rt", limits);
    ASSERT_FALSE(refresh);
    EXPECT_EQ(refresh.error(), with_address(c.refresh));
  }
}

// A 201 status with a text/plain content type is still parsed as tokens, and a JSON null scope
// becomes an empty optional.
TEST_F(TokenEndpointTest, AnyTwoHundredStatusCountsAsSuccess) {
  server_.set_token_failure(
      CannedAnswer{201, R"({"access_token":"a","refresh_token":"r","expires_in":60,"scope":null})",
                   "text/plain"});
  auto tokens = refresh_access_token(server_.endpoints(), client_id, client_secret, "x");
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(*tokens, (ZoomTokenResponse{"a", "r", 60, std::nullopt}));
}

}  // namespace
}  // namespace harvio::zoom
