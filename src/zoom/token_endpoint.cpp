#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "support/url_encode.hpp"
#include "support/utf8.hpp"
#include "zoom/api.hpp"
#include "zoom/form.hpp"
#include "zoom/request_rules.hpp"

namespace harvio::zoom {

namespace {

struct TokenTexts {
  std::string_view no_response;  // followed by the client's description
  std::string_view bad_body;     // followed by the client's description
  bool is_refresh;
};

std::string status_text(const http::Response& response) {
  return fmt::format("{} {}", response.status, response.reason);
}

// `body` with every form in which the request carried a secret replaced by
// "[redacted]": each secret as given, form-encoded and percent-encoded, and
// the whole Basic credential. One pass from the left, the longest form first
// at each place, so that no part of a longer form is left behind and no mark
// is rewritten.
std::string redact_sent(std::string_view body, std::string_view basic_credential,
                        std::initializer_list<std::string_view> secrets) {
  std::vector<std::string> forms{std::string(basic_credential)};
  for (auto secret : secrets) {
    forms.emplace_back(secret);
    forms.push_back(form_urlencode_component(secret));
    forms.push_back(url_encode(secret));
  }
  std::erase_if(forms, [](const auto& form) { return form.empty(); });
  std::ranges::sort(forms, [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string out;
  for (std::size_t at = 0; at < body.size();) {
    auto found = std::ranges::find_if(
        forms, [&](const auto& form) { return body.substr(at).starts_with(form); });
    if (found == forms.end()) {
      out += body[at++];
    } else {
      out += "[redacted]";
      at += found->size();
    }
  }
  return out;
}

Result<ZoomTokenResponse> request_tokens(const Endpoints& endpoints, std::string_view client_id,
                                         std::string_view client_secret, const FormFields& form,
                                         const TokenTexts& texts,
                                         std::initializer_list<std::string_view> secrets) {
  const std::string url = endpoints.oauth_base + "/oauth/token";
  const std::string credential = base64_encode(fmt::format("{}:{}", client_id, client_secret));
  http::Request request;
  request.method = http::Method::post;
  request.url = url;
  request.headers = {
      {"Authorization", "Basic " + credential},
      {"Content-Type", "application/x-www-form-urlencoded"},
  };
  request.form_body = form_urlencode(form);
  request.timeouts = request_timeouts();

  http::Client client;
  auto response = client.send(request);
  if (!response)
    return fail(fmt::format("{}error sending request for url ({})", texts.no_response, url));
  if (response->status < 200 || response->status > 299) {
    if (texts.is_refresh)
      return fail(fmt::format("Zoom Token refresh returned status: {}", status_text(*response)));
    // A body that broke off counts as empty.
    const std::string body = response->body_complete ? to_utf8_lossy(response->body) : "";
    return fail(fmt::format("Zoom Token exchange returned status {}: {}", status_text(*response),
                            redact_sent(body, credential, secrets)));
  }
  if (!response->body_complete)
    return fail(fmt::format("{}error decoding response body", texts.bad_body));
  auto tokens = read_token_response(response->body);
  if (!tokens)
    return fail(fmt::format("{}{}", texts.bad_body, body_fault(tokens.error())));
  return tokens;
}

}  // namespace

Result<ZoomTokenResponse> exchange_code_for_token(const Endpoints& endpoints,
                                                  std::string_view client_id,
                                                  std::string_view client_secret,
                                                  std::string_view code,
                                                  std::string_view redirect_uri) {
  FormFields form = {
      {"grant_type", "authorization_code"},
      {"code", std::string(code)},
      {"redirect_uri", std::string(redirect_uri)},
  };
  return request_tokens(endpoints, client_id, client_secret, form,
                        {"Network request failed: ", "Failed to parse token response: ", false},
                        {code, client_secret});
}

Result<ZoomTokenResponse> refresh_access_token(const Endpoints& endpoints,
                                               std::string_view client_id,
                                               std::string_view client_secret,
                                               std::string_view refresh_token) {
  FormFields form = {
      {"grant_type", "refresh_token"},
      {"refresh_token", std::string(refresh_token)},
  };
  return request_tokens(
      endpoints, client_id, client_secret, form,
      {"Token refresh request failed: ", "Failed to parse refresh token response: ", true},
      {refresh_token, client_secret});
}

}  // namespace harvio::zoom
