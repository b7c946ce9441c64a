// Prints the resident memory of harvio-test-host when idle after start, and
// its peak while it synchronises 1,000 listed files and runs ten downloads at
// once. The goal is under 20 MB idle. A figure, never a test.
//
// "bench_memory endless" instead lists from a server that hands out a new
// next_page_token with every page of 11,000 files, so that only the bound of
// files one synchronisation holds ends the run; it prints the process's peak
// (the goal: under 200 MiB).
//
// "bench_memory shapes" lists one page of about 57 MiB of each of these shapes
// from a host of its own and prints how far the page raised the process's
// peak, against the page's text: `{}`, `[]` and `""` values under a key the
// listing does not read, meetings without files, and one meeting with files
// far past the bound of one listing (the goal: at most about twice the text).

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_process.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/free_port.hpp"
#include "support/local_http_server.hpp"
#include "support/temp_data_dir.hpp"

namespace {

using namespace harvio;
using namespace std::chrono_literals;

// VmRSS and VmHWM of a process, in KiB.
std::pair<long, long> resident_kib(pid_t pid) {
  // VmRSS is the current resident size and VmHWM is the peak. substr(6) drops the "VmRSS:" or
  // "VmHWM:" label, and stol skips the spaces and stops before " kB". A missing line leaves 0.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long rss = 0, hwm = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:"))
      rss = std::stol(line.substr(6));
    if (line.starts_with("VmHWM:"))
      hwm = std::stol(line.substr(6));
  }
  return {rss, hwm};
}

// Flooring system_clock to days gives a UTC date, written as YYYY-MM-DD.
std::string today_minus(int days) {
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() -
                                                         std::chrono::days(days));
  const std::chrono::year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// Adds 100 meetings of 10 files each, 1,000 files in all. Every file is 256 KiB and is given to
// the fake server with the same chunk size and delay.
void add_account(testing::FakeZoomServer& zoom) {
  auto file_spec = testing::FileSpec::bytes(testing::generated_content(256 * 1024));
  file_spec.chunk_size = 16 * 1024;
  file_spec.delay = 50ms;
  for (int m = 0; m < 100; ++m) {
    json::Value meeting = json::Value::object();
    meeting["id"] = 1000 + m;
    meeting["topic"] = "Meeting " + std::to_string(m);
    meeting["host_id"] = "host";
    // The start dates spread over 1 to 25 days back. For example, m = 30 gives 30 % 25 + 1 = 6
    // days.
    meeting["start_time"] = today_minus(1 + m % 25) + "T10:00:00Z";
    meeting["duration"] = 60;
    meeting["recording_files"] = json::Value::array();
    for (int f = 0; f < 10; ++f) {
      const auto path = "/files/" + std::to_string(m) + "/" + std::to_string(f);
      zoom.add_file(path, file_spec);
      json::Value file = json::Value::object();
      file["id"] = "file-" + std::to_string(m) + "-" + std::to_string(f);
      file["file_type"] = "MP4";
      file["file_size"] = 256 * 1024;
      file["download_url"] = zoom.url_of(path);
      file["recording_type"] = "shared_screen_with_speaker_view";
      meeting["recording_files"].push_back(file);
    }
    zoom.add_meeting(meeting);
  }
}

// Sends connect_zoom without waiting for its answer, then acts as the browser. It fetches the
// "open" address from the fake server, reads the Location header of that response and requests
// that location on the host's OAuth port.
bool connect(testing::HostProcess& host, testing::FakeZoomServer& zoom, int port) {
  const int id = host.send("connect_zoom");
  auto opened = host.wait_for([](const json::Value& l) { return l.contains("open"); });
  if (!opened)
    return false;
  const auto address = (*opened)["open"].get<std::string>();
  httplib::Client zoom_client(zoom.base_url());
  // The open address is a full URL, so the base URL is cut off to leave the path for the client.
  auto page = zoom_client.Get(address.substr(zoom.base_url().size()));
  if (!page)
    return false;
  const auto location = page->get_header_value("Location");
  const auto prefix = "http://127.0.0.1:" + std::to_string(port);
  httplib::Client listener(prefix);
  // Retries up to 100 times, 50 ms apart, until the listener answers. Get is falsy while no
  // response arrives.
  for (int i = 0; i < 100 && !listener.Get(location.substr(prefix.size())); ++i)
    std::this_thread::sleep_for(50ms);
  // Succeeds only when the answer to this connect_zoom id carries ok equal to true.
  auto answer = host.answer(id);
  return answer && answer->value("ok", json::Value(false)) == true;
}

bool start(testing::HostProcess& host) {
  if (host.wait_for([](const json::Value& l) { return l.contains("ready"); }))
    return true;
  std::fprintf(stderr, "the test host did not start: %s\n", host.stderr_text().c_str());
  return false;
}

// Edits the host's current settings rather than building new ones. redirect_uri must carry the
// same port that the host was given with --oauth-port, and automatic sync is turned off so that
// only sync_recordings_now lists.
void save_settings(testing::HostProcess& host, int port, int parallel_downloads,
                   const test::TempDataDir& data) {
  auto settings = host.call("get_settings")["ok"];
  settings["client_id"] = "bench-client";
  settings["client_secret"] = "bench-secret";
  settings["redirect_uri"] = "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback";
  settings["auto_sync_interval"] = "off";
  settings["parallel_downloads"] = parallel_downloads;
  settings["sync_history_limit"] = 1;
  settings["download_folder"] = (data.root() / "downloads").string();
  json::Value args = json::Value::object();
  args["settings"] = settings;
  host.call("save_settings", args);
}

// 11,000 files per page means 1,100 meetings of 10 files each.
constexpr int files_per_page = 11000;

// One listing page of `files_per_page` files in 1,100 meetings, with ids of
// its own and a next_page_token that was never handed out before.
std::string endless_page(int page) {
  // The token is always one past the page number, so each page names a page that has not been
  // served yet.
  std::string body = R"({"page_size":300,"next_page_token":"page-)" + std::to_string(page + 1) +
                     R"(","meetings":[)";
  for (int m = 0; m < files_per_page / 10; ++m) {
    // The page number is put before a six-digit suffix, so ids never repeat across pages. For
    // example, page 3 and m = 7 give "3100007".
    const auto id = std::to_string(page) + std::to_string(100000 + m);
    body += (m ? ",{" : "{") + std::string(R"("uuid":"u)") + id + R"(","id":)" + id +
            R"(,"topic":"Weekly planning )" + id + R"(","host_id":"host-abcdef","start_time":")" +
            today_minus(3) + R"(T10:00:00Z","duration":60,"recording_files":[)";
    for (int f = 0; f < 10; ++f) {
      const auto file = id + "-" + std::to_string(f);
      // 104857600 is 100 MiB per listed file.
      body += (f ? ",{" : "{") + std::string(R"("id":"file-)") + file +
              R"(","file_type":"MP4","file_size":104857600,"recording_type":)"
              R"("shared_screen_with_speaker_view","recording_start":")" +
              today_minus(3) + R"(T10:00:05Z","download_url":"https://127.0.0.1:9/rec/download/)" +
              file + R"("})";
    }
    body += "]}";
  }
  return body + "]}";
}

int run_endless() {
  test::TempDataDir data;
  testing::FakeZoomServer zoom;
  zoom.set_client("bench-client", "bench-secret");
  // Atomic because the server thread increments it while the main loop reads it.
  std::atomic<int> pages{0};
  test::LocalHttpServer<httplib::Server> listing;
  listing.server().Get("/v2/users/me/recordings",
                       [&](const httplib::Request&, httplib::Response& res) {
                         // Pre-increment, so the first request is served page 1, whose token is
                         // page-2.
                         res.set_content(endless_page(++pages), "application/json");
                       });
  if (!listing.start()) {
    std::fprintf(stderr, "the listing server did not start\n");
    return 1;
  }
  const int port = harvio::testing::free_loopback_port();
  testing::HostProcess host(
      {"--zoom-oauth-base", zoom.base_url(), "--zoom-api-base",
       "http://127.0.0.1:" + std::to_string(listing.port()), "--oauth-port", std::to_string(port)},
      {});
  if (!start(host))
    return 1;
  save_settings(host, port, 0, data);
  if (!connect(host, zoom, port)) {
    std::fprintf(stderr, "connect failed\n");
    return 1;
  }
  // Each listed row commits by itself, so inserting them takes minutes; the
  // rows are all held by then, so the peak is read once the listing has
  // asked for its last page and the first rows are going in.
  const auto begun = std::chrono::steady_clock::now();
  // send instead of call, so the loop below can watch pages arrive while the sync runs.
  const int id = host.send("sync_recordings_now");
  int last_pages = 0;
  auto last_page_at = begun;
  std::optional<json::Value> answer;
  // Stops when the answer arrives or when 10 s pass without a new page request. Each answer()
  // waits up to 200 ms.
  while (!answer && std::chrono::steady_clock::now() - last_page_at < 10s) {
    answer = host.answer(id, 200ms);
    if (pages != last_pages) {
      last_pages = pages;
      last_page_at = std::chrono::steady_clock::now();
    }
  }
  // VmHWM is read while the host is still running, before its input is closed.
  const auto [rss, hwm] = resident_kib(host.pid());
  std::printf("endless next_page_token: %d pages of %d files listed in %.1f s (%s)\n", pages.load(),
              files_per_page, std::chrono::duration<double>(last_page_at - begun).count(),
              answer ? json::write(*answer).c_str() : "rows still being inserted");
  std::printf("process peak:            %7.2f MiB (%.2f MiB resident at the end)\n", hwm / 1024.0,
              rss / 1024.0);
  std::printf("goal peak:               < 200 MiB (%s)\n", hwm < 200 * 1024 ? "met" : "missed");
  host.close_input();
  host.wait_exit();
  return 0;
}

// 57 MiB per shaped page.
constexpr std::size_t shape_bytes = 57 * 1024 * 1024;

// `before`, copies of `element` separated by commas up to about shape_bytes,
// then `after`.
std::string shaped_page(std::string_view before, std::string_view element, std::string_view after) {
  std::string body(before);
  body.reserve(shape_bytes + 1024);
  // Appends until the size reaches shape_bytes, so the body overshoots by less than one element.
  // The extra 1024 reserved bytes cover that overshoot for these short elements.
  for (bool first = true; body.size() < shape_bytes; first = false) {
    if (!first)
      body += ',';
    body += element;
  }
  return body + std::string(after);
}

struct Shape {
  std::string_view name;
  std::string body;
};

// Five shapes of about 57 MiB each, all built and held at once by this process.
std::vector<Shape> page_shapes() {
  // An empty meetings list, so all the bulk sits under "skipped".
  constexpr std::string_view unknown = R"({"next_page_token":"","meetings":[],"skipped":[)";
  constexpr std::string_view meeting =
      R"({"id":1,"topic":"","host_id":"","start_time":"","duration":0})";
  constexpr std::string_view file = R"({"file_type":"","download_url":"","recording_type":""})";
  return {
      {"[{},...] under an unknown key", shaped_page(unknown, "{}", "]}")},
      {"[[],...] under an unknown key", shaped_page(unknown, "[]", "]}")},
      {"[\"\",...] under an unknown key", shaped_page(unknown, R"("")", "]}")},
      {"meetings without files",
       shaped_page(R"({"next_page_token":"","meetings":[)", meeting, "]}")},
      {"one meeting, files past the bound",
       shaped_page(R"({"next_page_token":"","meetings":[{"id":1,"topic":"t","host_id":"h",)"
                   R"("start_time":"s","duration":1,"recording_files":[)",
                   file, "]}]}")},
  };
}

// The rise of the host's peak while it lists one page of `shape`, in KiB.
std::optional<long> peak_rise(const Shape& shape) {
  // A fresh data folder, fake server and host for each shape, so every peak is measured in its own
  // process.
  test::TempDataDir data;
  testing::FakeZoomServer zoom;
  zoom.set_client("bench-client", "bench-secret");
  test::LocalHttpServer<httplib::Server> listing;
  listing.server().Get("/v2/users/me/recordings",
                       [&](const httplib::Request&, httplib::Response& res) {
                         res.set_content(shape.body, "application/json");
                       });
  if (!listing.start())
    return std::nullopt;
  const int port = harvio::testing::free_loopback_port();
  testing::HostProcess host(
      {"--zoom-oauth-base", zoom.base_url(), "--zoom-api-base",
       "http://127.0.0.1:" + std::to_string(listing.port()), "--oauth-port", std::to_string(port)},
      {});
  if (!start(host))
    return std::nullopt;
  save_settings(host, port, 0, data);
  if (!connect(host, zoom, port))
    return std::nullopt;
  // VmHWM before and after the listing. The difference is how far listing raised the peak above
  // any earlier one, and it is 0 if the earlier peak was higher.
  const long before = resident_kib(host.pid()).second;
  const auto answer = host.call("sync_recordings_now", json::Value::object(), 300s);
  const long after = resident_kib(host.pid()).second;
  host.close_input();
  host.wait_exit();
  // A refused listing is reported, but its rise is still returned and printed.
  if (!answer.contains("ok"))
    std::fprintf(stderr, "%s: %s\n", std::string(shape.name).c_str(), json::write(answer).c_str());
  return after - before;
}

// The last column is rise divided by text. For example, a rise of 114 MiB over 57 MiB of text
// gives 2.00.
int run_shapes() {
  std::printf("%-36s %9s %14s %8s\n", "page shape", "text MiB", "peak rise MiB", "x text");
  for (const Shape& shape : page_shapes()) {
    const auto rise = peak_rise(shape);
    if (!rise) {
      std::fprintf(stderr, "the host could not list %s\n", std::string(shape.name).c_str());
      return 1;
    }
    const double text_mib = static_cast<double>(shape.body.size()) / (1024.0 * 1024.0);
    std::printf("%-36s %9.1f %14.1f %8.2f\n", std::string(shape.name).c_str(), text_mib,
                *rise / 1024.0, *rise / 1024.0 / text_mib);
    // Flushes each row as it is done, since each shape needs its own host run.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

// "endless" or "shapes" as the first argument picks that mode. Anything else runs the
// idle-and-download measurement.
int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "endless")
    return run_endless();
  if (argc > 1 && std::string_view(argv[1]) == "shapes")
    return run_shapes();
  test::TempDataDir data;
  testing::FakeZoomServer zoom;
  zoom.set_client("bench-client", "bench-secret");
  const int port = harvio::testing::free_loopback_port();
  testing::HostProcess host({"--zoom-oauth-base", zoom.base_url(), "--zoom-api-base",
                             zoom.base_url(), "--oauth-port", std::to_string(port)},
                            {});
  if (!start(host))
    return 1;
  // Waits 1 s after "ready" before the idle reading.
  std::this_thread::sleep_for(1s);
  const auto [idle_rss, idle_hwm] = resident_kib(host.pid());
  std::printf("idle after start:        %7.2f MB resident (peak %.2f MB)\n", idle_rss / 1024.0,
              idle_hwm / 1024.0);

  // Allows 10 parallel downloads. The files are added to the fake server before connecting, so the
  // sync lists all 1,000 of them.
  save_settings(host, port, 10, data);
  add_account(zoom);
  if (!connect(host, zoom, port)) {
    std::fprintf(stderr, "connect failed\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  // Waits up to 60 s for the sync to answer.
  const auto listed = host.call("sync_recordings_now", json::Value::object(), 60s);
  const auto synced = std::chrono::steady_clock::now();
  long peak = 0;
  int at_once = 0;
  // Samples every 100 ms for 8 s, about 80 samples, keeping the highest resident size and the most
  // transfers in flight.
  while (std::chrono::steady_clock::now() - synced < 8s) {
    peak = std::max(peak, resident_kib(host.pid()).first);
    at_once = std::max(at_once, zoom.transfers_now());
    std::this_thread::sleep_for(100ms);
  }
  const auto [rss, hwm] = resident_kib(host.pid());
  std::printf("synchronisation:         %s rows listed in %.2f s\n",
              json::write(listed.value("ok", json::Value(nullptr))).c_str(),
              std::chrono::duration<double>(synced - start).count());
  std::printf(
      "while downloading:       %7.2f MB resident (highest sampled %.2f MB, %d "
      "transfers at once)\n",
      rss / 1024.0, peak / 1024.0, at_once);
  std::printf("process peak:            %7.2f MB\n", hwm / 1024.0);
  // The goal compares KiB against 20 × 1024, the same units that the printed MB figures use.
  std::printf("goal idle:               < 20 MB (%s)\n", idle_rss < 20 * 1024 ? "met" : "missed");
  host.close_input();
  host.wait_exit();
  return 0;
}
