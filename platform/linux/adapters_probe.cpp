// Prints the adapter listing of this build, one adapter a line, for the
// whole-program tests: name, kind, up or down, IPv4 addresses, gateway and
// DNS servers ("-" for none), blank-separated.
#include <cstdio>
#include <string>
#include <vector>

#include "netcore/adapters.hpp"

namespace {

std::string joined(const std::vector<std::string>& items) {
  if (items.empty()) return "-";
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

}  // namespace

int main() {
  const auto adapters = netcore::enumerate_adapters();
  if (!adapters) return 1;
  for (const auto& a : *adapters) {
    std::printf("%s %s %s %s %s %s\n", a.name.c_str(),
                std::string(netcore::adapter_kind_text(a.kind)).c_str(), a.up ? "up" : "down",
                joined(a.ipv4).c_str(), a.gateway.value_or("-").c_str(), joined(a.dns).c_str());
  }
  return 0;
}
