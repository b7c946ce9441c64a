#include "figures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace harvio::bench {

Spread spread_of(std::vector<double> values) {
  if (values.empty())
    return {};
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string spread_text(const Spread& s, int decimals) {
  return fmt::format("{:.{}f} ({:.{}f}–{:.{}f})", s.median, decimals, s.min, decimals, s.max,
                     decimals);
}

void print_table(const std::vector<TableRow>& rows) {
  std::printf(
      "| files and targets | case | Harvio MiB/s | curl MiB/s | throughput ratio | Harvio CPU s "
      "| curl CPU s | CPU ratio |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const auto& r : rows) {
    std::printf("| %s | %s | %s | %s | %.2f | %s | %s | %.2f |\n", r.place.c_str(), r.what.c_str(),
                spread_text(r.harvio_mib_s, 0).c_str(), spread_text(r.curl_mib_s, 0).c_str(),
                r.harvio_mib_s.median / r.curl_mib_s.median, spread_text(r.harvio_cpu_s, 2).c_str(),
                spread_text(r.curl_cpu_s, 2).c_str(), r.harvio_cpu_s.median / r.curl_cpu_s.median);
  }
}

}  // namespace harvio::bench
