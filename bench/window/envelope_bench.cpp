// The cost of wrapping the get_recordings answer in its {"ok": ...} envelope
// on the window's main thread, for catalogues of 10,000 and 100,000
// recordings: the envelope written around the answer's text, against the
// answer first copied into an envelope object and the whole then written.
//   harvio_envelope_bench [--runs N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_seed.hpp"
#include "db/recordings.hpp"
#include "platform/gtk/invoke_bridge.hpp"

namespace {

using Clock = std::chrono::steady_clock;

harvio::json::Value catalogue_answer(int rows) {
  auto list = harvio::json::Value::array();
  for (int i = 0; i < rows; ++i)
    list.push_back(
        harvio::json::parse(harvio::db::record_json(harvio::bench::seeded_recording(i))).value());
  return list;
}

std::string copied_envelope(const harvio::json::Value& value) {
  auto answer = harvio::json::Value::object();
  answer["ok"] = value;
  return harvio::json::write(answer);
}

template <class Write>
double median_ms(int runs, Write write) {
  std::vector<double> times;
  std::size_t sink = 0;
  for (int i = 0; i < runs; ++i) {
    const auto started = Clock::now();
    sink += write().size();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(times.begin(), times.end());
  if (sink == 0)
    std::puts("nothing written");
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
    runs = std::max(1, std::atoi(argv[2]));
  std::puts(
      "| recordings | answer text, MB | envelope around the text, ms | copied envelope, ms |");
  std::puts("|---|---|---|---|");
  for (const int rows : {10'000, 100'000}) {
    const auto answer = catalogue_answer(rows);
    const auto text = harvio::platform::gtk::answer_envelope("ok", harvio::json::write(answer));
    if (text != copied_envelope(answer)) {
      std::fprintf(stderr, "the two envelopes differ at %d rows\n", rows);
      return 1;
    }
    const double around = median_ms(runs, [&] {
      return harvio::platform::gtk::answer_envelope("ok", harvio::json::write(answer));
    });
    const double copied = median_ms(runs, [&] { return copied_envelope(answer); });
    std::printf("| %d | %.1f | %.1f | %.1f |\n", rows, static_cast<double>(text.size()) / 1e6,
                around, copied);
  }
  return 0;
}
