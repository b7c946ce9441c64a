#pragma once

#include <map>
#include <string>
#include <vector>

namespace harvio::bench {

// The median, lowest and highest of one figure over the rounds.
struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};

Spread spread_of(std::vector<double> values);

// "812 (700–905)", with the given number of decimals.
std::string spread_text(const Spread& s, int decimals);

// One line of the closing table: a case in one place, Harvio and its peers
// (curl always; aria2c and wget where the case runs them).
struct TableRow {
  std::string place;
  std::string what;
  Spread harvio_mib_s, harvio_cpu_s;
  std::map<std::string, Spread> peer_mib_s, peer_cpu_s;
};

// The table in Markdown, ready to paste into a design note. The columns of
// aria2c and wget appear when a row has them.
void print_table(const std::vector<TableRow>& rows);

// The longest wait of the store's commands during Harvio's downloads, case by case.
struct ProbeRow {
  std::string place;
  std::string what;
  Spread stats_longest_ms, recordings_longest_ms;
};

void print_probe_table(const std::vector<ProbeRow>& rows);

}  // namespace harvio::bench
