/*
 * Reduces each figure's values over the rounds to a median with its lowest and highest, and
 * formats that as text. Prints two Markdown tables. The first has Harvio's and curl's throughput
 * and CPU time with their ratios, plus one column per extra peer that any row carries. The second
 * lists the probe's longest calls and is printed only when there are probe rows.
 */
#include "figures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace harvio::bench {

namespace {

// Fixes the order of the extra columns, aria2c before wget, whatever order the rows' maps hold.
constexpr const char* extra_peers[] = {"aria2c", "wget"};

bool has_peer(const std::vector<TableRow>& rows, const std::string& peer) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const TableRow& r) { return r.peer_mib_s.contains(peer); });
}

std::string peer_text(const TableRow& row, const std::string& peer) {
  const auto found = row.peer_mib_s.find(peer);
  // An en dash marks a peer that this row's case did not run.
  return found == row.peer_mib_s.end() ? "–" : spread_text(found->second, 0);
}

}  // namespace

// Takes the values by copy so sorting leaves the caller's vector alone. An empty input gives a
// Spread of zeros.
Spread spread_of(std::vector<double> values) {
  if (values.empty())
    return {};
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  // For example, {3,1,2} sorts to {1,2,3} and gives a median of 2, while {4,1,3,2} gives (2+3)/2 =
  // 2.5.
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string spread_text(const Spread& s, int decimals) {
  return fmt::format("{:.{}f} ({:.{}f}–{:.{}f})", s.median, decimals, s.min, decimals, s.max,
                     decimals);
}

void print_table(const std::vector<TableRow>& rows) {
  std::vector<std::string> extras;
  for (const char* peer : extra_peers)
    if (has_peer(rows, peer))
      extras.emplace_back(peer);
  std::string head =
      "| files and targets | case | Harvio MiB/s | curl MiB/s | throughput ratio | Harvio CPU s "
      "| curl CPU s | CPU ratio |";
  std::string rule = "|---|---|---|---|---|---|---|---|";
  for (const auto& peer : extras) {
    head += fmt::format(" {} MiB/s |", peer);
    rule += "---|";
  }
  std::printf("%s\n%s\n", head.c_str(), rule.c_str());
  for (const auto& r : rows) {
    // Every row must carry a curl entry in both maps, because at throws std::out_of_range
    // otherwise.
    const Spread curl_mib = r.peer_mib_s.at("curl");
    const Spread curl_cpu = r.peer_cpu_s.at("curl");
    // The ratios divide Harvio's median by curl's. For example, 900 over 600 MiB/s prints 1.50,
    // and a CPU ratio above 1 means Harvio used more CPU.
    std::string line =
        fmt::format("| {} | {} | {} | {} | {:.2f} | {} | {} | {:.2f} |", r.place, r.what,
                    spread_text(r.harvio_mib_s, 0), spread_text(curl_mib, 0),
                    r.harvio_mib_s.median / curl_mib.median, spread_text(r.harvio_cpu_s, 2),
                    spread_text(curl_cpu, 2), r.harvio_cpu_s.median / curl_cpu.median);
    // Cells are appended in the same order as the header's extra columns, so they line up.
    for (const auto& peer : extras)
      line += fmt::format(" {} |", peer_text(r, peer));
    std::printf("%s\n", line.c_str());
  }
}

void print_probe_table(const std::vector<ProbeRow>& rows) {
  if (rows.empty())
    return;
  std::printf(
      "\nThe longest get_dashboard_stats and get_recordings call on a thread of their own, asked "
      "every 20 ms while Harvio downloads, in a run of its own (medians of the rounds' longest, "
      "lowest–highest):\n\n"
      "| files and targets | case | get_dashboard_stats ms | get_recordings ms |\n"
      "|---|---|---|---|\n");
  for (const auto& r : rows)
    std::printf("| %s | %s | %s | %s |\n", r.place.c_str(), r.what.c_str(),
                spread_text(r.stats_longest_ms, 0).c_str(),
                spread_text(r.recordings_longest_ms, 0).c_str());
}

}  // namespace harvio::bench
