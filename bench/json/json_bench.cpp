// JSON reading figures: MiB/s of both readers by the shape of the text
// (numbers, empty arrays, empty objects, listing pages shaped like Zoom's),
// beside the library's own reader without the depth and duplicate-key
// checks, the memory that one listing page of 300 meetings takes as a tree,
// and the time of an object of 80,000 keys chosen to share one std::hash
// value beside one of 80,000 random keys.

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/colliding_keys.hpp"
#include "support/json.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using harvio::json::Value;

constexpr int runs = 5;
constexpr int meetings_per_page = 300;

// A JSON array of `count` copies of `element`.
std::string array_of(std::string_view element, std::size_t count) {
  std::string text = "[";
  text.reserve(count * (element.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0)
      text += ',';
    text += element;
  }
  return text + "]";
}

std::string numbers(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i)
    text += fmt::format("{}{}", i == 0 ? "" : ",", i * 7919 % 1'000'003);
  return text + "]";
}

std::string recording_file(int meeting, int file) {
  static constexpr std::string_view types[] = {"MP4", "M4A", "TRANSCRIPT"};
  return fmt::format(
      R"({{"id":"f{0:06}-{1}-9c1e-4a7b-8d2f","meeting_id":"uuid{0:06}==","recording_start":)"
      R"("2024-03-{2:02}T10:00:00Z","recording_end":"2024-03-{2:02}T10:45:12Z","file_type":)"
      R"("{3}","file_extension":"{3}","file_size":{4},"play_url":"https://zoom.us/rec/play/)"
      R"(p{0:06}{1}Xk2","download_url":"https://zoom.us/rec/download/d{0:06}{1}Qw8",)"
      R"("status":"completed","recording_type":"shared_screen_with_speaker_view"}})",
      meeting, file, 1 + meeting % 28, types[file % 3], 10'000'000 + meeting * 977 + file);
}

std::string meeting(int index) {
  std::string files;
  for (int file = 0; file < 3; ++file) {
    if (file != 0)
      files += ',';
    files += recording_file(index, file);
  }
  return fmt::format(
      R"({{"uuid":"uuid{0:06}==","id":{1},"account_id":"acc-7Hq2","host_id":"host-k9Z",)"
      R"("topic":"Weekly sync \"team {2}\" – Q1","type":8,"start_time":"2024-03-{3:02}T10:00:00Z",)"
      R"("timezone":"Europe/Berlin","duration":45,"total_size":{4},"recording_count":3,)"
      R"("share_url":"https://zoom.us/rec/share/s{0:06}","recording_files":[{5}]}})",
      index, 80'000'000'000LL + index, index % 17, 1 + index % 28, 30'000'000 + index * 2931,
      files);
}

std::string listing_page(int first_meeting) {
  std::string meetings;
  for (int i = 0; i < meetings_per_page; ++i) {
    if (i != 0)
      meetings += ',';
    meetings += meeting(first_meeting + i);
  }
  return fmt::format(R"({{"from":"2024-03-01","to":"2024-03-31","page_count":1,"page_size":{},)"
                     R"("total_records":{},"next_page_token":"","meetings":[{}]}})",
                     meetings_per_page, meetings_per_page, meetings);
}

// Several listing pages of one text, read as one array.
std::string listing_pages(int pages) {
  std::string text = "[";
  for (int page = 0; page < pages; ++page) {
    if (page != 0)
      text += ',';
    text += listing_page(page * meetings_per_page);
  }
  return text + "]";
}

using Reader = std::function<bool(std::string_view)>;

// The best MiB/s over a few runs.
double mib_per_second(const Reader& read, std::string_view text) {
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    if (!read(text)) {
      std::fprintf(stderr, "reading failed\n");
      return 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::max(best, static_cast<double>(text.size()) / (1024.0 * 1024.0) / seconds);
  }
  return best;
}

std::size_t heap_in_use() {
  return mallinfo2().uordblks;
}

// One object whose keys are `keys`, each with the value 0.
std::string object_with(const std::vector<std::string>& keys) {
  std::string text = "{";
  for (const auto& key : keys) {
    if (text.size() > 1)
      text += ',';
    text += harvio::testing::json_string(key);
    text += ":0";
  }
  text += '}';
  return text;
}

// Seconds that parse_strict takes for `text`, once: a reader that chosen
// keys slow down takes minutes.
double seconds_to_read(const std::string& text) {
  const auto start = Clock::now();
  if (!harvio::json::parse_strict(text)) {
    std::fprintf(stderr, "reading failed\n");
    return 0;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void print_chosen_keys() {
  constexpr std::size_t count = 80'000;
  const auto colliding = harvio::testing::colliding_keys(count, 0x5eed);
  std::vector<std::string> random = harvio::testing::colliding_keys(count, 0, 7);
  // Keys of one and the same hash, each with its last byte changed, no
  // longer share it: random keys of the same length and alphabet.
  for (auto& key : random)
    key.back() = static_cast<char>(0x21 + (static_cast<unsigned char>(key.back()) % 94));
  std::printf(
      "\nObject of %zu 16-byte keys, parse_strict: %.3f s with one std::hash value, "
      "%.3f s with random keys\n",
      count, seconds_to_read(object_with(colliding)), seconds_to_read(object_with(random)));
}

}  // namespace

int main() {
  struct Shape {
    std::string name;
    std::string text;
  };
  const Shape shapes[] = {
      {"numbers", numbers(2'000'000)},
      {"empty arrays", array_of("[]", 4'000'000)},
      {"empty objects", array_of("{}", 4'000'000)},
      {"listing pages", listing_pages(20)},
  };
  const std::pair<std::string_view, Reader> readers[] = {
      {"parse_strict",
       [](std::string_view t) { return harvio::json::parse_strict(t).has_value(); }},
      {"parse", [](std::string_view t) { return harvio::json::parse(t).has_value(); }},
      {"library", [](std::string_view t) { return !Value::parse(t).is_discarded(); }},
  };

  std::printf("%-14s %9s %14s %14s %14s\n", "shape", "MiB", "parse_strict", "parse", "library");
  for (const Shape& shape : shapes) {
    std::printf("%-14s %9.1f", shape.name.c_str(),
                static_cast<double>(shape.text.size()) / (1024.0 * 1024.0));
    for (const auto& [name, read] : readers)
      std::printf(" %10.1f MiB/s", mib_per_second(read, shape.text));
    std::printf("\n");
  }

  const std::string page = listing_page(0);
  const std::size_t before = heap_in_use();
  auto tree = harvio::json::parse_strict(page);
  const std::size_t after = heap_in_use();
  if (!tree) {
    std::fprintf(stderr, "the listing page is refused: %s\n", tree.error().c_str());
    return 1;
  }
  std::printf(
      "\nOne listing page of %d meetings (%d files): %.1f KiB of text, %.1f KiB as a tree "
      "(%.1f times the text)\n",
      meetings_per_page, 3 * meetings_per_page, static_cast<double>(page.size()) / 1024.0,
      static_cast<double>(after - before) / 1024.0,
      static_cast<double>(after - before) / static_cast<double>(page.size()));
  print_chosen_keys();
  return 0;
}
