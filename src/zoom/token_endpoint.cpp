/*
 * Obtains tokens from the OAuth token endpoint, either by exchanging an authorization code or by
 * refreshing. Both public functions build their own form fields and pass them, with the grant, the
 * client pair and their own message prefixes, to request_tokens. That function posts the form with
 * a Basic credential and turns each way of failing into a message. A failed exchange quotes the
 * answer's body with the request's secrets hidden, while a failed refresh reports only the status.
 */
#include <fmt/format.h>

#include "support/utf8.hpp"
#include "zoom/api.hpp"
#include "zoom/form.hpp"
#include "zoom/redaction.hpp"
#include "zoom/request_rules.hpp"

namespace harvio::zoom {

namespace {

// Both prefixes are written directly before a further description, so each carries its own
// trailing separator.
struct TokenTexts {
  std::string_view no_response;  // followed by the client's description
  std::string_view bad_body;     // followed by the client's description
  bool is_refresh;
};

// For example, status 401 with reason "Unauthorized" gives "401 Unauthorized".
std::string status_text(const http::Response& response) {
  return fmt::format("{} {}", response.status, response.reason);
}

// The secrets a token request carries: the grant's code or refresh token and
// the client secret, and the Basic credential made of the client's pair.
struct TokenSecrets {
  std::string_view grant;
  std::string_view client_id;
  std::string_view client_secret;

  // Gives the id and the secret joined by a colon, as the Basic scheme wants; request_tokens
  // base64-encodes this for the Authorization header.
  std::string credential() const { return fmt::format("{}:{}", client_id, client_secret); }

  // What a quoted answer must not show: the grant and the client secret, the
  // secret's base64 and the whole Basic credential.
  Secrets hidden() const {
    return {{grant, client_secret}, {std::string(client_secret), credential()}};
  }
};

Result<ZoomTokenResponse> request_tokens(const Endpoints& endpoints, const TokenSecrets& secrets,
                                         const FormFields& form, const TokenTexts& texts,
                                         const RequestLimits& limits) {
  const std::string url = endpoints.oauth_base + "/oauth/token";
  http::Request request;
  request.method = http::Method::post;
  request.url = url;
  request.headers = {
      {"Authorization", "Basic " + base64_encode(secrets.credential())},
      {"Content-Type", "application/x-www-form-urlencoded"},
  };
  request.form_body = form_urlencode(form);
  request.timeouts = request_timeouts(limits.answer_time);

  http::Client client;
  auto response = client.send(request);
  // A missing response gets the no_response prefix and names the URL, but no secret.
  if (!response)
    return fail(fmt::format("{}error sending request for url ({})", texts.no_response, url));
  // Any status outside 200 to 299 fails here, before the body is read as tokens.
  if (response->status < 200 || response->status > 299) {
    // A failed refresh shows the status alone, so nothing of its body reaches the message.
    if (texts.is_refresh)
      return fail(fmt::format("Zoom Token refresh returned status: {}", status_text(*response)));
    // A body that broke off counts as empty.
    const std::string body = response->body_complete ? to_utf8_lossy(response->body) : "";
    // Only the exchange path quotes a body, and only after hiding the secrets this request
    // carried.
    return fail(fmt::format("Zoom Token exchange returned status {}: {}", status_text(*response),
                            quote_body(body, secrets.hidden())));
  }
  // A 2xx answer whose body broke off is not parsed at all.
  if (!response->body_complete)
    return fail(fmt::format("{}error decoding response body", texts.bad_body));
  auto tokens = read_token_response(response->body);
  if (!tokens)
    return fail(fmt::format("{}{}", texts.bad_body, body_fault(tokens.error())));
  return tokens;
}

}  // namespace

Result<ZoomTokenResponse> exchange_code_for_token(
    const Endpoints& endpoints, std::string_view client_id, std::string_view client_secret,
    std::string_view code, std::string_view redirect_uri, const RequestLimits& limits) {
  // The code is both a form field and the grant that a quoted error body must hide.
  FormFields form = {
      {"grant_type", "authorization_code"},
      {"code", std::string(code)},
      {"redirect_uri", std::string(redirect_uri)},
  };
  return request_tokens(endpoints, {code, client_id, client_secret}, form,
                        {"Network request failed: ", "Failed to parse token response: ", false},
                        limits);
}

Result<ZoomTokenResponse> refresh_access_token(const Endpoints& endpoints,
                                               std::string_view client_id,
                                               std::string_view client_secret,
                                               std::string_view refresh_token,
                                               const RequestLimits& limits) {
  // The refresh token takes the grant's place, both in the form and in TokenSecrets, although the
  // refresh path never quotes a body.
  FormFields form = {
      {"grant_type", "refresh_token"},
      {"refresh_token", std::string(refresh_token)},
  };
  return request_tokens(
      endpoints, {refresh_token, client_id, client_secret}, form,
      {"Token refresh request failed: ", "Failed to parse refresh token response: ", true}, limits);
}

}  // namespace harvio::zoom
