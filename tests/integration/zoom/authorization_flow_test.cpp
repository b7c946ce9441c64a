/*
 * Drives the OAuth authorization round trip against a fake Zoom server: a listener is started on a
 * free loopback port, a plain HTTP client plays the browser that follows the authorize redirect to
 * it, and the code the listener returns is exchanged for tokens. The listener must already be
 * bound when the browser request goes out, so listen starts it on the calling thread and only the
 * wait runs on another. The three tests each end the wait one way: a granted code, a denial
 * carried in the redirect, and a redirect with a foreign state that is ignored until the wait
 * times out.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "http/client.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/free_port.hpp"
#include "zoom/api.hpp"
#include "zoom/form.hpp"
#include "zoom/oauth.hpp"

namespace harvio::zoom {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Plays the browser: opens the authorize address and follows Zoom's redirect
// to the listener.
http::Response open_authorize(const std::string& address) {
  http::Client browser;
  auto answer = browser.send({http::Method::get, address, {}, {}, {}});
  EXPECT_TRUE(answer) << answer.error();
  // A failed send has already been recorded as a test failure; an empty response lets the caller's
  // status and body checks fail rather than crash.
  return answer.value_or(http::Response{});
}

// Listens on `port` at once, and waits for the callback on another thread.
std::future<Result<std::string>> listen(std::uint16_t port, std::string state,
                                        std::chrono::milliseconds timeout) {
  // Started here, before returning, so the port is listening before open_authorize runs; binding
  // inside the async task could race the redirect.
  auto listener = OAuthListener::start(port, std::move(state));
  if (!listener)
    return std::async(std::launch::deferred,
                      [text = listener.error()] { return Result<std::string>(fail(text)); });
  // The listener moves into the task and lives until wait returns.
  return std::async(std::launch::async,
                    [l = std::move(*listener), timeout] { return l->wait(timeout); });
}

class AuthorizationFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zoom_.listening());
    zoom_.set_client("cid", "secret");
  }

  std::string authorize_address(std::string_view state) const {
    // redirect_uri goes through form_urlencode as a pair with an empty key, and the first
    // character of the result is dropped before it is put into the query.
    return fmt::format(
        "{}/oauth/authorize?response_type=code&client_id=cid&redirect_uri={}&state={}",
        zoom_.base_url(), form_urlencode({{"", redirect_uri_}}).substr(1), state);
  }

  testing::FakeZoomServer zoom_;
  std::uint16_t port_ = testing::free_loopback_port();
  // port_ is declared before redirect_uri_, so it is set before this address is built from it.
  std::string redirect_uri_ = fmt::format("http://127.0.0.1:{}/oauth/callback", port_);
};

TEST_F(AuthorizationFlowTest, CodeFromTheRedirectIsExchangedForTokens) {
  auto waiting = listen(port_, "st4te", 20s);
  auto page = open_authorize(authorize_address("st4te"));
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Zoom Authenticated"));
  auto code = waiting.get();
  ASSERT_TRUE(code) << code.error();

  auto tokens = exchange_code_for_token(zoom_.endpoints(), "cid", "secret", *code, redirect_uri_);
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, zoom_.last_access_token());
  // The same code is exchanged a second time, and the fake server must refuse it with 400.
  auto reused = exchange_code_for_token(zoom_.endpoints(), "cid", "secret", *code, redirect_uri_);
  ASSERT_FALSE(reused);
  EXPECT_THAT(reused.error(), HasSubstr("400 Bad Request"));
}

TEST_F(AuthorizationFlowTest, DeniedAccessEndsTheWaitWithTheDescription) {
  zoom_.set_authorize_error("access_denied", "The user denied access");
  auto waiting = listen(port_, "s", 20s);
  auto page = open_authorize(authorize_address("s"));
  // The listener answers a denial with status 500, and the wait ends with the error description
  // rather than a code.
  EXPECT_EQ(page.status, 500);
  auto outcome = waiting.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "The user denied access");
}

TEST_F(AuthorizationFlowTest, RedirectWithAnotherStateIsNotAccepted) {
  // The forged state never ends the wait, so a 3 s timeout keeps the test short.
  auto waiting = listen(port_, "mine", 3s);
  auto page = open_authorize(authorize_address("forged"));
  EXPECT_EQ(page.body, "Waiting for Zoom authentication...");
  auto outcome = waiting.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "OAuth response timed out: timed out waiting on channel");
}

}  // namespace
}  // namespace harvio::zoom
