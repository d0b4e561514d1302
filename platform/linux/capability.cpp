/*
 * Reads the hexadecimal CapEff value from a status text and tests one bit of it.
 */
#include "platform/linux/capability.hpp"

#include <charconv>
#include <cstdint>

#include "platform/linux/lines.hpp"

namespace standins {

bool has_capability(std::string_view proc_status, unsigned bit) {
  auto value = value_of_line(proc_status, "CapEff:");
  // Rejecting bits of 64 and above keeps the shift defined for a 64-bit set.
  if (!value || bit >= 64) return false;
  while (!value->empty() && (value->front() == ' ' || value->front() == '\t')) {
    value->remove_prefix(1);
  }
  std::uint64_t set = 0;
  const auto end = value->data() + value->size();
  const auto [rest, error] = std::from_chars(value->data(), end, set, 16);
  // The rest of the line must be hex digits only, so "zz" gives false.
  return error == std::errc{} && rest == end && ((set >> bit) & 1U) != 0;
}

}  // namespace standins
