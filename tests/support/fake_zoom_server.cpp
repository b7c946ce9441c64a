/*
 * Stands in for the Zoom OAuth, recording-listing and download endpoints on a local port, so tests
 * can drive a client through sign-in, token refresh, paged listings and ranged or faulty
 * downloads. Every request goes through State::handle, which records it and then dispatches by
 * path. The authorize and token handlers share the stored codes and tokens, the listing handler
 * pages through meetings using server-side cursors, and every other path is looked up as a file.
 * All mutable state sits in State behind one mutex, which the public setters and queries also
 * take, so tests can configure and inspect the server while requests are in flight. On destruction
 * the server first wakes any paused transfer, then stops the HTTP server before the state it uses
 * is freed.
 */
#include "support/fake_zoom_server.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>

#include "support/ascii.hpp"
#include "support/local_http_server.hpp"

namespace harvio::testing {

namespace {

// Any other path is treated as a file download, so these three are matched exactly, before the
// file table is consulted.
constexpr std::string_view authorize_path = "/oauth/authorize";
constexpr std::string_view token_path = "/oauth/token";
constexpr std::string_view listing_path = "/v2/users/me/recordings";

// Compares with ASCII case folding; strings of different lengths never match.
bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Keeps only the RFC 3986 unreserved characters and writes upper-case hex for everything else, so
// a space becomes %20, not '+'.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Form decoding turns '+' into a space. A '%' is decoded only when two hex digits follow it;
// otherwise it is kept as is, so "%zz" passes through unchanged.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on '&', skips empty pairs and treats a pair with no '=' as a name with an empty value.
// Duplicates are kept: "a=1&&b&a=2" gives a→1, a→2 and b→"". Decoding happens after splitting, so
// an encoded %26 does not split a pair.
std::multimap<std::string, std::string> form_pairs(std::string_view text) {
  std::multimap<std::string, std::string> pairs;
  while (!text.empty()) {
    auto amp = text.find('&');
    auto pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty())
      continue;
    auto eq = pair.find('=');
    auto name = pair.substr(0, eq);
    auto value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    pairs.emplace(form_decode(name), form_decode(value));
  }
  return pairs;
}

// Returns a value stored under the key, or an empty string, so an absent key and an empty value
// look the same; callers that must tell them apart use contains.
std::string first_of(const std::multimap<std::string, std::string>& map, std::string_view key) {
  auto it = map.find(std::string(key));
  return it == map.end() ? std::string{} : it->second;
}

// The query is parsed from the raw target, so any fragment is cut off; it uses the same decoding
// as form bodies.
std::multimap<std::string, std::string> query_pairs(const httplib::Request& req) {
  auto q = req.target.find('?');
  if (q == std::string::npos)
    return {};
  auto query = std::string_view(req.target).substr(q + 1);
  return form_pairs(query.substr(0, query.find('#')));
}

// Standard base64 with '=' padding, used to build the expected Basic header. Each three bytes
// become four characters; a trailing pair of bytes gives three characters and one '=', and a
// single trailing byte gives two characters and "==".
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (bytes.size() - i == 1) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Checks only the YYYY-MM-DD shape, not whether the month and day are in range. Because the shape
// is fixed, comparing two such strings as text orders them by date.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

void answer(httplib::Response& res, const CannedAnswer& canned) {
  res.status = canned.status;
  res.set_content(canned.body, canned.content_type.c_str());
}

void answer_json(httplib::Response& res, int status, const json::Value& body) {
  res.status = status;
  res.set_content(json::write(body), "application/json;charset=UTF-8");
}

// 16 << 20 = 16 MiB, the offset at which an endless body stops.
constexpr std::size_t kEndlessCutOff = 16 << 20;

// A "bytes=N-" or "bytes=N-M" value; none for anything else.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> parse_range(
    std::string_view value) {
  // Suffix ranges such as "bytes=-500" (dash at position 0), comma-separated lists and a last byte
  // below the first all give none. The caller then sends the whole body with status 200.
  if (!value.starts_with("bytes="))
    return std::nullopt;
  value.remove_prefix(6);
  auto dash = value.find('-');
  if (dash == std::string_view::npos || dash == 0 || value.find(',') != std::string_view::npos)
    return std::nullopt;
  // Accepts digits only: no sign, no spaces and no empty text.
  auto digits = [](std::string_view text) -> std::optional<std::size_t> {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      return std::nullopt;
    return static_cast<std::size_t>(std::stoull(std::string(text)));
  };
  auto first = digits(value.substr(0, dash));
  if (!first)
    return std::nullopt;
  auto rest = value.substr(dash + 1);
  if (rest.empty())
    return std::pair{*first, std::optional<std::size_t>{}};
  auto last = digits(rest);
  if (!last || *last < *first)
    return std::nullopt;
  return std::pair{*first, last};
}

}  // namespace

FileSpec FileSpec::bytes(std::string content) {
  FileSpec file_spec;
  file_spec.content = std::move(content);
  return file_spec;
}

FileSpec FileSpec::redirect(std::string to) {
  FileSpec file_spec;
  file_spec.kind = Kind::redirect;
  file_spec.redirect_to = std::move(to);
  return file_spec;
}

FileSpec FileSpec::answer(int status, std::string body, std::string content_type) {
  FileSpec file_spec;
  file_spec.kind = Kind::canned;
  file_spec.canned = CannedAnswer{status, std::move(body), std::move(content_type)};
  return file_spec;
}

FileSpec FileSpec::html_page() {
  return answer(200,
                "<!DOCTYPE html><html><head><title>Zoom</title></head>"
                "<body><p>Sign in to continue.</p></body></html>",
                "text/html;charset=utf-8");
}

// Repeats the lowercase alphabet, so the byte at offset i is 'a' + i % 26; size 28 gives
// "abc…xyzab". A range taken from the wrong place therefore shows up as the wrong letters.
std::string generated_content(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    content[i] = static_cast<char>('a' + i % 26);
  return content;
}

// Header names are matched case-insensitively, as HTTP treats them. The first match is returned,
// or an empty string if there is none.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_nocase(key, name))
      return value;
  }
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& entry) { return equal_nocase(entry.first, name); });
}

std::string RecordedRequest::param(std::string_view name) const {
  return first_of(params, name);
}

// Holds everything the handlers and the public methods share. Each data field below the mutex is
// read and written only while the mutex is held.
struct FakeZoomServer::State {
  struct PageCursor {
    std::string from;
    std::string to;
    std::size_t offset = 0;
    // offset indexes the date-filtered meeting list; page is zero-based and is the value that
    // listing failures match on.
    int page = 0;
  };
  struct FileEntry {
    FileSpec file_spec;
    std::shared_ptr<const std::string> content;
  };

  mutable std::mutex mutex;
  // Only the destructor signals this, to cut pauses short.
  std::condition_variable wake;
  bool stopping = false;

  std::string client_id = "client-id";
  std::string client_secret = "client-secret";
  std::int64_t expires_in = 3599;
  std::optional<std::pair<std::string, std::optional<std::string>>> authorize_error;
  // Holds issued or added codes, each bound to the redirect URI it was issued for; nullopt skips
  // the redirect check at exchange.
  std::map<std::string, std::optional<std::string>> codes;
  std::set<std::string> access_tokens;
  // Refresh tokens are single-use and are erased once exchanged. Access tokens are never removed,
  // so every issued one stays valid.
  std::set<std::string> refresh_tokens;
  std::optional<CannedAnswer> token_failure;
  std::string last_access;
  std::string last_refresh;
  // One counter numbers both codes and token pairs.
  int issued = 0;

  std::size_t page_size = 30;
  std::vector<json::Value> meetings;
  std::vector<ListingFailure> failures;
  // Page tokens are never erased, so a token can be replayed.
  std::map<std::string, PageCursor> cursors;
  int cursor_count = 0;

  // The transparent comparator allows lookups without building a std::string.
  std::map<std::string, FileEntry, std::less<>> files;
  std::vector<RecordedRequest> requests;
  // Counts transfers whose body is still being produced; most_transfers keeps the peak, so tests
  // can check concurrency.
  int transfers_now = 0;
  int most_transfers = 0;

  void handle(const httplib::Request& req, httplib::Response& res);
  void record(const httplib::Request& req);
  void authorize(const httplib::Request& req, httplib::Response& res);
  void token(const httplib::Request& req, httplib::Response& res);
  void listing(const httplib::Request& req, httplib::Response& res);
  void file(const httplib::Request& req, httplib::Response& res);
  void send_file(const httplib::Request& req, httplib::Response& res, FileEntry& entry);
  json::Value issue_tokens();
  // Waits for `delay`; false when the server is stopping.
  bool pause_for(std::chrono::milliseconds delay);
  std::chrono::milliseconds head_delay_of(const std::string& path);

  // Last, so that it stops before the state its handlers use goes.
  test::LocalHttpServer<httplib::Server> http;
};

// Parsing happens before the lock, and only the append is guarded. Pairs from a form-encoded body
// are added to the query's pairs, so param finds a name in either place.
void FakeZoomServer::State::record(const httplib::Request& req) {
  RecordedRequest entry;
  entry.method = req.method;
  entry.path = req.path;
  auto q = req.target.find('?');
  if (q != std::string::npos)
    entry.query = req.target.substr(q + 1);
  entry.params = form_pairs(entry.query);
  if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    for (auto& pair : form_pairs(req.body))
      entry.params.insert(pair);
  }
  // These names carry connection details rather than headers the client sent, so they are left out
  // of the record.
  for (const auto& [name, value] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    entry.headers.emplace(name, value);
  }
  entry.body = req.body;
  entry.remote_port = req.remote_port;
  std::lock_guard lock(mutex);
  requests.push_back(std::move(entry));
}

void FakeZoomServer::State::handle(const httplib::Request& req, httplib::Response& res) {
  // Ranges are answered here, not by the server library, which would cut
  // every body (404 pages included) to the requested range.
  const_cast<httplib::Request&>(req).ranges.clear();
  // The request is recorded before dispatch, so refused and failing requests are listed too.
  record(req);
  if (req.path == authorize_path)
    return authorize(req, res);
  if (req.path == token_path)
    return token(req, res);
  if (req.path == listing_path)
    return listing(req, res);
  // Every other path, whatever the method, is handled as a file lookup.
  file(req, res);
}

void FakeZoomServer::State::authorize(const httplib::Request& req, httplib::Response& res) {
  // Parsing the query needs no lock; the checks read client_id, so they run under the lock.
  auto query = query_pairs(req);
  std::lock_guard lock(mutex);
  auto redirect_uri = first_of(query, "redirect_uri");
  if (first_of(query, "response_type") != "code" || redirect_uri.empty() ||
      first_of(query, "client_id") != client_id) {
    res.status = 400;
    res.set_content("Invalid client_id or redirect_uri", "text/plain");
    return;
  }
  // Appends to a query already in the redirect URI instead of starting a second one.
  std::string location = redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&");
  // While an error is configured, every authorize request gets it and no code is issued.
  if (authorize_error) {
    location += "error=" + percent_encode(authorize_error->first);
    if (authorize_error->second)
      location += "&error_description=" + percent_encode(*authorize_error->second);
  } else {
    // With issued at 0 and no codes stored, this gives "code1x0".
    std::string code = fmt::format("code{}x{}", ++issued, codes.size());
    codes[code] = redirect_uri;
    location += "code=" + code;
  }
  // state is echoed only when the request carried one, and it is re-encoded for the URI.
  if (query.contains("state"))
    location += "&state=" + percent_encode(first_of(query, "state"));
  res.status = 302;
  res.set_header("Location", location);
}

// Adds a fresh pair to the valid sets and remembers it for last_access_token and
// last_refresh_token. After one code has been issued (issued is 1), the exchange yields "access-2"
// and "refresh-2".
json::Value FakeZoomServer::State::issue_tokens() {
  ++issued;
  last_access = fmt::format("access-{}", issued);
  last_refresh = fmt::format("refresh-{}", issued);
  access_tokens.insert(last_access);
  refresh_tokens.insert(last_refresh);
  json::Value body;
  body["access_token"] = last_access;
  body["token_type"] = "bearer";
  body["refresh_token"] = last_refresh;
  body["expires_in"] = expires_in;
  body["scope"] = "cloud_recording:read:list_user_recordings";
  return body;
}

void FakeZoomServer::State::token(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex);
  // A configured failure answers every token request before any check, the method check included,
  // and spends no code or token.
  if (token_failure)
    return answer(res, *token_failure);
  auto error = [&](int status, std::string_view reason, std::string_view code) {
    answer_json(res, status, json::Value{{"reason", reason}, {"error", code}});
  };
  // The checks run in this order, so a request with several faults gets the error for the first
  // one.
  if (req.method != "POST")
    return error(405, "Method not allowed", "invalid_request");
  if (req.get_header_value("Authorization") != "Basic " + base64(client_id + ":" + client_secret))
    return error(401, "Invalid client_id or client_secret", "invalid_client");
  if (!req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    return error(400, "Unsupported content type", "invalid_request");
  auto form = form_pairs(req.body);
  auto grant = first_of(form, "grant_type");
  if (grant == "authorization_code") {
    auto code = codes.find(first_of(form, "code"));
    // The contains test refuses a form that has no code field at all.
    if (code == codes.end() || !form.contains("code"))
      return error(400, "Invalid authorization code", "invalid_grant");
    auto bound = code->second;
    codes.erase(code);  // single use, also when the rest of the request is wrong
    // A code with no bound URI skips this check.
    if (bound && first_of(form, "redirect_uri") != *bound)
      return error(400, "Redirect URI mismatch.", "invalid_request");
    return answer_json(res, 200, issue_tokens());
  }
  if (grant == "refresh_token") {
    // Only a known refresh token is spent; it is erased before the new pair is issued.
    auto token = refresh_tokens.find(first_of(form, "refresh_token"));
    if (token == refresh_tokens.end())
      return error(401, "Invalid Token!", "invalid_grant");
    refresh_tokens.erase(token);
    return answer_json(res, 200, issue_tokens());
  }
  error(400, "Unsupported grant type", "unsupported_grant_type");
}

void FakeZoomServer::State::listing(const httplib::Request& req, httplib::Response& res) {
  auto error = [&](int status, int code, std::string_view message) {
    answer_json(res, status, json::Value{{"code", code}, {"message", message}});
  };
  auto query = query_pairs(req);
  std::lock_guard lock(mutex);
  auto auth = req.get_header_value("Authorization");
  // Any token that was issued or added is accepted; the text after "Bearer " must match it
  // exactly.
  if (!auth.starts_with("Bearer ") || !access_tokens.contains(auth.substr(7)))
    return error(401, 124, "Invalid access token.");
  auto from = first_of(query, "from");
  auto to = first_of(query, "to");
  // Strings of the same YYYY-MM-DD shape compare as dates, so a reversed window is refused.
  if (!is_date(from) || !is_date(to) || from > to)
    return error(400, 300, "The from or to date is invalid.");
  PageCursor cursor{from, to, 0, 0};
  // A page token must come from an earlier listing with the same from and to dates; it then
  // supplies the offset and the page number.
  if (auto page_token = first_of(query, "next_page_token"); !page_token.empty()) {
    auto found = cursors.find(page_token);
    if (found == cursors.end() || found->second.from != from || found->second.to != to)
      return error(400, 300, "Invalid next page token.");
    cursor = found->second;
  }
  std::vector<json::Value> in_window;
  // Meetings are filtered again on every call, so a meeting added between pages shifts the later
  // offsets. A meeting with no string start_time belongs to every window; any other is kept when
  // the date part of its start_time lies within from..to inclusive.
  for (const auto& meeting : meetings) {
    auto start = meeting.find("start_time");
    if (start == meeting.end() || !start->is_string()) {
      in_window.push_back(meeting);
      continue;
    }
    auto day = start->get<std::string>().substr(0, 10);
    if (day >= from && day <= to)
      in_window.push_back(meeting);
  }
  // For example, with a page size of 30 and 45 meetings in the window, the first call returns
  // meetings 0–29 and stores offset 30, page 1 under a new token. The second call returns 30–44
  // and, since that is the end, an empty next_page_token.
  auto end = std::min(in_window.size(), cursor.offset + page_size);
  json::Value page_meetings = json::Value::array();
  for (auto i = cursor.offset; i < end; ++i)
    page_meetings.push_back(in_window[i]);
  std::string next;
  if (end < in_window.size()) {
    // cursor_count makes each token unique, even when the same page is requested twice.
    next = fmt::format("Pg{}Tk{}", ++cursor_count, cursor.page + 1);
    cursors[next] = PageCursor{from, to, end, cursor.page + 1};
  }

  // Only the first matching failure applies. The cursor for the next page is already stored at
  // this point, but an answer replaced here does not carry its token.
  for (const auto& failure : failures) {
    if ((failure.from && *failure.from != from) || (failure.page && *failure.page != cursor.page))
      continue;
    if (failure.kind == ListingFailure::Kind::status)
      return answer(res, failure.answer);
    if (failure.kind == ListingFailure::Kind::not_json) {
      res.status = 200;
      return res.set_content("<html><body>Service unavailable</body></html>",
                             "application/json;charset=UTF-8");
    }
    // For missing_field, topic is removed from each meeting, and an empty page gets one
    // placeholder meeting so that at least one record lacks the field.
    if (page_meetings.empty())
      page_meetings.push_back(json::Value{{"id", 1}, {"host_id", "h"}, {"duration", 1}});
    for (auto& meeting : page_meetings)
      meeting.erase("topic");
    break;
  }

  json::Value body;
  body["from"] = from;
  body["to"] = to;
  body["page_size"] = page_size;
  // Counts the whole window, not just this page.
  body["total_records"] = in_window.size();
  body["next_page_token"] = next;
  body["meetings"] = std::move(page_meetings);
  answer_json(res, 200, body);
}

// Reads under its own lock, so the pause that follows holds no lock.
std::chrono::milliseconds FakeZoomServer::State::head_delay_of(const std::string& path) {
  std::lock_guard lock(mutex);
  auto found = files.find(path);
  return found == files.end() ? std::chrono::milliseconds(0) : found->second.file_spec.head_delay;
}

// Delays of zero or less do not wait. The predicate ends the wait as soon as the destructor sets
// stopping, and also guards against spurious wakeups.
bool FakeZoomServer::State::pause_for(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex);
  if (delay.count() > 0)
    wake.wait_for(lock, delay, [&] { return stopping; });
  return !stopping;
}

void FakeZoomServer::State::file(const httplib::Request& req, httplib::Response& res) {
  // Returns with the response untouched if the server is stopping.
  if (!pause_for(head_delay_of(req.path)))
    return;
  // The lock is held through send_file, which updates the transfer counters. The body providers
  // take the mutex themselves when the library calls them.
  std::unique_lock lock(mutex);
  auto found = files.find(req.path);
  if (found == files.end())
    return answer_json(res, 404, json::Value{{"code", 1001}, {"message", "File does not exist."}});
  auto& entry = found->second;
  // The token is compared with the access_token query parameter for every kind of entry, redirects
  // and canned answers included.
  if (entry.file_spec.access_token &&
      req.get_param_value("access_token") != *entry.file_spec.access_token)
    return answer_json(res, 401, json::Value{{"code", 124}, {"message", "Invalid access token."}});
  switch (entry.file_spec.kind) {
    case FileSpec::Kind::redirect: {
      auto to = entry.file_spec.redirect_to;
      // A relative target is made absolute on this server's own port.
      if (to.starts_with("/"))
        to = fmt::format("http://127.0.0.1:{}{}", http.port(), to);
      res.status = 302;
      res.set_header("Location", to);
      return;
    }
    case FileSpec::Kind::canned:
      return answer(res, entry.file_spec.canned);
    case FileSpec::Kind::file:
      break;
  }
  send_file(req, res, entry);
}

void FakeZoomServer::State::send_file(const httplib::Request& req, httplib::Response& res,
                                      FileEntry& entry) {
  // first and length select the bytes to send; unless a Range is honoured they cover the whole
  // content with status 200.
  const auto size = entry.content->size();
  std::size_t first = 0;
  std::size_t length = size;
  res.status = 200;
  if (auto range = parse_range(req.get_header_value("Range"));
      range && req.has_header("Range") && !entry.file_spec.ignore_range) {
    // With empty content, every range ends up here, since every start is at or past the size.
    if (range->first >= size) {
      res.status = 416;
      res.set_header("Content-Range", fmt::format("bytes */{}", size));
      return;
    }
    // range_start, when set, replaces the requested start, so a test can make the server send the
    // wrong part. With size 100, range_start 50 and "bytes=10-20", first is 50 and last is raised
    // to 50, so one byte is sent. An open end means up to the last byte, and an end past it is
    // clamped: "bytes=10-500" gives 10-99.
    first = std::min(entry.file_spec.range_start.value_or(range->first), size - 1);
    auto last = std::min(range->second.value_or(size - 1), size - 1);
    last = std::max(last, first);
    length = last - first + 1;
    res.status = 206;
    // content_range replaces the header text; an empty override sends no Content-Range at all.
    auto content_range =
        entry.file_spec.content_range.value_or(fmt::format("bytes {}-{}/{}", first, last, size));
    if (!content_range.empty())
      res.set_header("Content-Range", content_range);
  }
  // An endless entry repeats its whole content on every call and ignores the range and cut
  // settings. It ends at the cutoff, when the server stops, when the content is empty or when a
  // write fails.
  if (entry.file_spec.endless) {
    // Updated under the handler's lock; the release callback, which runs when the transfer ends,
    // takes the lock to undo it.
    most_transfers = std::max(most_transfers, ++transfers_now);
    auto content = entry.content;
    const auto delay = entry.file_spec.delay;
    res.set_chunked_content_provider(
        entry.file_spec.content_type,
        [this, content, delay](std::size_t offset, httplib::DataSink& sink) {
          // A client that does not stop is cut off at last, so that its
          // test ends.
          return offset < kEndlessCutOff && pause_for(delay) && !content->empty() &&
                 sink.write(content->data(), content->size());
        },
        [this](bool) {
          std::lock_guard guard(mutex);
          --transfers_now;
        });
    return;
  }
  std::optional<std::size_t> cut;
  // When cuts is unset, every transfer is cut. When it is set, only that many transfers are cut,
  // each one decrementing it, and later bodies go out whole.
  if (entry.file_spec.cut_after && (!entry.file_spec.cuts || *entry.file_spec.cuts > 0)) {
    // The cut is counted from the start of the part being sent, not from the start of the file,
    // and is capped at that part's length.
    cut = std::min(*entry.file_spec.cut_after, length);
    if (entry.file_spec.cuts)
      --*entry.file_spec.cuts;
  }
  most_transfers = std::max(most_transfers, ++transfers_now);

  // The provider holds its own reference to the content, so replacing the file through add_file
  // does not free bytes still being sent.
  auto content = entry.content;
  // Every write carries at least one byte, so a chunk_size of 0 still makes progress.
  const auto chunk = std::max<std::size_t>(entry.file_spec.chunk_size, 1);
  const auto delay = entry.file_spec.delay;
  auto piece = [this, content, first, length, chunk, delay, cut](std::size_t offset,
                                                                 httplib::DataSink& sink) {
    // The delay comes before every chunk, so it throttles the transfer; if the server is stopping,
    // the transfer ends.
    if (!pause_for(delay))
      return false;
    auto n = std::min(chunk, length - offset);
    // For example, with length 100, chunk 30 and cut 50, offset 0 writes 30 bytes. At offset 30
    // the next 30 bytes would pass 50, so only 20 are written and returning false ends the body
    // early.
    if (cut && offset + n > *cut) {
      if (*cut > offset)
        sink.write(content->data() + first + offset, *cut - offset);
      return false;  // the connection is dropped mid-body
    }
    return sink.write(content->data() + first + offset, n);
  };
  auto release = [this](bool) {
    std::lock_guard guard(mutex);
    --transfers_now;
  };
  // With send_length set, the library sends a Content-Length for the part. Otherwise the body is
  // chunked, and the provider must mark the end itself.
  if (entry.file_spec.send_length) {
    res.set_content_provider(
        length, entry.file_spec.content_type,
        [piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          return piece(offset, sink);
        },
        release);
  } else {
    res.set_chunked_content_provider(
        entry.file_spec.content_type,
        [piece, length](std::size_t offset, httplib::DataSink& sink) {
          // The chunked provider keeps being called until it calls done, so reaching the part's
          // length is signalled here.
          if (offset >= length) {
            sink.done();
            return true;
          }
          return piece(offset, sink);
        },
        release);
  }
}

// Handlers run on a 24-thread pool so that many transfers can be in flight at once. Address reuse
// is set on each socket, and the keep-alive limit lets one connection carry up to 1000 requests.
FakeZoomServer::FakeZoomServer() : state_(std::make_unique<State>()) {
  auto& server = state_->http.server();
  server.new_task_queue = [] { return new httplib::ThreadPool(24); };
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server.set_keep_alive_max_count(1000);
  server.set_tcp_nodelay(true);
  // The handler captures a raw State pointer. It stays valid because http, declared last in State,
  // is destroyed before the rest of State.
  auto handler = [state = state_.get()](const httplib::Request& req, httplib::Response& res) {
    state->handle(req, res);
  };
  // One catch-all pattern per method sends every request to handle, which does its own routing.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  state_->http.start();
}

// This body only wakes paused transfers. The HTTP server stops afterwards, when state_ is
// destroyed: http goes first, before the mutex and data its handlers use.
FakeZoomServer::~FakeZoomServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
}

bool FakeZoomServer::listening() const {
  // listening is true only when a positive port was obtained.
  return state_->http.port() > 0;
}
int FakeZoomServer::port() const {
  return state_->http.port();
}
std::string FakeZoomServer::base_url() const {
  return fmt::format("http://127.0.0.1:{}", state_->http.port());
}
zoom::Endpoints FakeZoomServer::endpoints() const {
  return zoom::Endpoints{base_url(), base_url()};
}

void FakeZoomServer::set_client(std::string client_id, std::string client_secret) {
  std::lock_guard lock(state_->mutex);
  state_->client_id = std::move(client_id);
  state_->client_secret = std::move(client_secret);
}

void FakeZoomServer::set_expires_in(std::int64_t seconds) {
  std::lock_guard lock(state_->mutex);
  state_->expires_in = seconds;
}

void FakeZoomServer::set_authorize_error(std::string error,
                                         std::optional<std::string> description) {
  std::lock_guard lock(state_->mutex);
  state_->authorize_error.emplace(std::move(error), std::move(description));
}

void FakeZoomServer::add_code(std::string code, std::optional<std::string> redirect_uri) {
  std::lock_guard lock(state_->mutex);
  state_->codes[std::move(code)] = std::move(redirect_uri);
}

void FakeZoomServer::add_access_token(std::string token) {
  std::lock_guard lock(state_->mutex);
  state_->access_tokens.insert(std::move(token));
}

void FakeZoomServer::add_refresh_token(std::string token) {
  std::lock_guard lock(state_->mutex);
  state_->refresh_tokens.insert(std::move(token));
}

void FakeZoomServer::set_token_failure(std::optional<CannedAnswer> answer) {
  std::lock_guard lock(state_->mutex);
  state_->token_failure = std::move(answer);
}

std::string FakeZoomServer::last_access_token() const {
  std::lock_guard lock(state_->mutex);
  return state_->last_access;
}

std::string FakeZoomServer::last_refresh_token() const {
  std::lock_guard lock(state_->mutex);
  return state_->last_refresh;
}

void FakeZoomServer::set_page_size(std::size_t meetings_per_page) {
  std::lock_guard lock(state_->mutex);
  // Clamped to at least 1, so each page always moves forward.
  state_->page_size = std::max<std::size_t>(meetings_per_page, 1);
}

void FakeZoomServer::add_meeting(json::Value meeting) {
  std::lock_guard lock(state_->mutex);
  state_->meetings.push_back(std::move(meeting));
}

void FakeZoomServer::add_listing_failure(ListingFailure failure) {
  std::lock_guard lock(state_->mutex);
  state_->failures.push_back(std::move(failure));
}

void FakeZoomServer::add_file(std::string path, FileSpec file_spec) {
  // The content is copied once, outside the lock, into a shared immutable string; replacing the
  // path leaves running transfers with their old bytes.
  auto content = std::make_shared<const std::string>(file_spec.content);
  std::lock_guard lock(state_->mutex);
  state_->files.insert_or_assign(std::move(path), State::FileEntry{std::move(file_spec), content});
}

std::string FakeZoomServer::url_of(std::string_view path) const {
  return base_url() + std::string(path);
}

// Returns a copy, so the caller can read it while requests keep arriving.
std::vector<RecordedRequest> FakeZoomServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Matches the path exactly; the query is not part of it.
std::vector<RecordedRequest> FakeZoomServer::requests_to(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  std::vector<RecordedRequest> out;
  std::copy_if(state_->requests.begin(), state_->requests.end(), std::back_inserter(out),
               [&](const RecordedRequest& r) { return r.path == path; });
  return out;
}

void FakeZoomServer::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

int FakeZoomServer::transfers_now() const {
  std::lock_guard lock(state_->mutex);
  return state_->transfers_now;
}

int FakeZoomServer::most_transfers_at_once() const {
  std::lock_guard lock(state_->mutex);
  return state_->most_transfers;
}

}  // namespace harvio::testing
