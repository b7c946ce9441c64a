#pragma once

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

// One line of the closing table: a case in one place, both sides.
struct TableRow {
  std::string place;
  std::string what;
  Spread harvio_mib_s, curl_mib_s, harvio_cpu_s, curl_cpu_s;
};

// The table in Markdown, ready to paste into a design note.
void print_table(const std::vector<TableRow>& rows);

}  // namespace harvio::bench
