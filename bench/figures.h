// What the benchmarks share about their figures: the counts given on the command line and the
// quantiles of their samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// "10,1000,100000" as its numbers.
inline std::vector<std::size_t> parse_counts(const std::string& text) {
  std::vector<std::size_t> counts;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    counts.push_back(std::stoul(item));
  }
  return counts;
}

// The value at fraction q of the sorted values, interpolated between its neighbours.
inline double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The middle value, or the mean of the two middle ones.
inline double median(std::vector<double> values) {
  return quantile(std::move(values), 0.5);
}

}  // namespace bench
