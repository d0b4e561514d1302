#include "platform/linux/capability.hpp"

#include <charconv>
#include <cstdint>

namespace standins {

bool has_capability(std::string_view proc_status, unsigned bit) {
  constexpr std::string_view kKey = "CapEff:";
  std::size_t start = 0;
  while (start < proc_status.size()) {
    const std::size_t end = std::min(proc_status.find('\n', start), proc_status.size());
    std::string_view line = proc_status.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t set = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), set, 16);
    if (error != std::errc{} || rest != line.data() + line.size() || bit >= 64) return false;
    return (set >> bit) & 1U;
  }
  return false;
}

}  // namespace standins
