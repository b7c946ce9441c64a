// Reading the JSON description of a fake account (its format is in docs/zoom.md).

#include <fmt/format.h>

#include <chrono>

#include "support/fake_zoom_server.hpp"

namespace harvio::testing {

namespace {

using json::Value;

// Replaces "{base}" in every string of `value` with the server's address.
void fill_base(Value& value, const std::string& base) {
  // Strings are rewritten in place, and arrays and objects are walked recursively, so a
  // placeholder at any depth of a meeting, such as a download URL, gets the real address. Other
  // scalars are left alone.
  if (value.is_string()) {
    auto text = value.get<std::string>();
    for (auto at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at))
      text.replace(at, 6, base);
    value = text;
  } else if (value.is_structured()) {
    for (auto& child : value)
      fill_base(child, base);
  }
}

// Missing fields default to status 500, an empty body and a JSON content type, so an entry with no
// fields at all describes a bare server error.
CannedAnswer read_answer(const Value& item) {
  CannedAnswer canned;
  canned.status = item.value("status", 500);
  canned.body = item.value("body", std::string{});
  canned.content_type = item.value("content_type", std::string("application/json"));
  return canned;
}

// from and page, when given, limit the failure to listings with that from date and that zero-based
// page. kind defaults to status, and an unknown kind is reported as an error.
Result<ListingFailure> read_listing_failure(const Value& item) {
  ListingFailure failure;
  if (item.contains("from"))
    failure.from = item.at("from").get<std::string>();
  if (item.contains("page"))
    failure.page = item.at("page").get<int>();
  auto kind = item.value("kind", std::string("status"));
  if (kind == "status")
    failure.kind = ListingFailure::Kind::status;
  else if (kind == "not_json")
    failure.kind = ListingFailure::Kind::not_json;
  else if (kind == "missing_field")
    failure.kind = ListingFailure::Kind::missing_field;
  else
    return fail(fmt::format("unknown listing failure kind \"{}\"", kind));
  failure.answer = read_answer(item);
  return failure;
}

// kind picks a factory and defaults to a plain file. A file's bytes come from content when it is
// present, otherwise from generated_content of size bytes (0 if size is absent). The fields read
// after the branch apply to every kind: access_token is checked for every entry, while the others
// matter only when bytes are actually sent.
Result<FileSpec> read_file(const Value& item) {
  FileSpec file_spec;
  auto kind = item.value("kind", std::string("file"));
  if (kind == "redirect") {
    file_spec = FileSpec::redirect(item.at("redirect_to").get<std::string>());
  } else if (kind == "answer") {
    auto canned = read_answer(item);
    file_spec = FileSpec::answer(canned.status, canned.body, canned.content_type);
  } else if (kind == "html") {
    file_spec = FileSpec::html_page();
  } else if (kind == "file") {
    file_spec = item.contains("content")
                    ? FileSpec::bytes(item.at("content").get<std::string>())
                    : FileSpec::bytes(generated_content(item.value("size", 0u)));
    // The factory's default type is kept unless the description names one.
    file_spec.content_type = item.value("content_type", file_spec.content_type);
  } else {
    return fail(fmt::format("unknown file kind \"{}\"", kind));
  }
  file_spec.ignore_range = item.value("ignore_range", false);
  file_spec.send_length = item.value("send_length", true);
  if (item.contains("access_token"))
    file_spec.access_token = item.at("access_token").get<std::string>();
  file_spec.chunk_size = item.value("chunk_size", file_spec.chunk_size);
  file_spec.delay = std::chrono::milliseconds(item.value("delay_ms", 0));
  if (item.contains("cut_after"))
    file_spec.cut_after = item.at("cut_after").get<std::size_t>();
  if (item.contains("cuts"))
    file_spec.cuts = item.at("cuts").get<int>();
  return file_spec;
}

Status read_oauth(FakeZoomServer& server, const Value& account) {
  // Either key switches the client; a key that is missing falls back to the same default State
  // starts with.
  if (account.contains("client_id") || account.contains("client_secret"))
    server.set_client(account.value("client_id", std::string("client-id")),
                      account.value("client_secret", std::string("client-secret")));
  if (account.contains("expires_in"))
    server.set_expires_in(account.at("expires_in").get<std::int64_t>());
  // Registered tokens and codes are accepted as if the server had issued them. Codes added here
  // carry no redirect URI, so the token exchange does not check one.
  for (const auto& token : account.value("access_tokens", Value::array()))
    server.add_access_token(token.get<std::string>());
  for (const auto& token : account.value("refresh_tokens", Value::array()))
    server.add_refresh_token(token.get<std::string>());
  for (const auto& code : account.value("codes", Value::array()))
    server.add_code(code.get<std::string>());
  if (account.contains("authorize_error")) {
    const auto& error = account.at("authorize_error");
    std::optional<std::string> description;
    if (error.contains("error_description"))
      description = error.at("error_description").get<std::string>();
    server.set_authorize_error(error.at("error").get<std::string>(), description);
  }
  if (account.contains("token_failure"))
    server.set_token_failure(read_answer(account.at("token_failure")));
  return {};
}

Status read_listing_and_files(FakeZoomServer& server, const Value& account) {
  if (account.contains("page_size"))
    server.set_page_size(account.at("page_size").get<std::size_t>());
  // Each meeting is taken by value, so its placeholder can be filled in before it is stored.
  for (auto meeting : account.value("meetings", Value::array())) {
    fill_base(meeting, server.base_url());
    server.add_meeting(std::move(meeting));
  }
  // Loading stops at the first bad entry, and anything already added stays on the server.
  for (const auto& item : account.value("listing_failures", Value::array())) {
    auto failure = read_listing_failure(item);
    if (!failure)
      return fail(failure.error());
    server.add_listing_failure(std::move(*failure));
  }
  for (const auto& item : account.value("files", Value::array())) {
    auto file_spec = read_file(item);
    if (!file_spec)
      return fail(file_spec.error());
    server.add_file(item.at("path").get<std::string>(), std::move(*file_spec));
  }
  return {};
}

}  // namespace

// at and get throw on a missing key or a wrong type; catching that here turns any such slip in the
// description into an error Status. Settings that were already applied are not rolled back.
Status FakeZoomServer::load_account(const json::Value& account) {
  if (!account.is_object())
    return fail("the account must be a JSON object");
  try {
    if (auto oauth = read_oauth(*this, account); !oauth)
      return oauth;
    return read_listing_and_files(*this, account);
  } catch (const nlohmann::json::exception& e) {
    return fail(fmt::format("bad account description: {}", e.what()));
  }
}

}  // namespace harvio::testing
