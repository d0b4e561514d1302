// Fuzzes the reader of the kernel's nl80211 interface messages, from which the
// interface-summary tool takes the joined Wi-Fi network, and that network's
// way through the summary line to the watcher's reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/watcher.hpp"
#include "netcore/text.hpp"
#include "platform/linux/wifi.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// A name the summary line carries as it is: no control character, no blank at
// either end, valid UTF-8, and not the withheld one.
bool plain(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return !name.empty() && name != "<redacted>" && netcore::utf8_lossy(name) == name &&
         netcore::trim_white_space(name) == name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace standins;
  const auto interface = parse_nl80211_interface(std::span(data, size));
  if (!interface) return 0;
  check(interface->index != 0);
  check(!interface->ssid || interface->ssid->size() <= 32);

  const auto ssid = joined_ssid(std::span(&*interface, 1));
  const std::string line = summary_text(ssid);
  // One line at most, whatever bytes the name holds.
  check(line.empty() || line.find('\n') == line.size() - 1);
  // The watcher reads the tool's output as lossy UTF-8.
  const auto read = app::parse_ssid_summary(netcore::utf8_lossy(line));
  if (ssid && plain(*ssid)) check(read == ssid);
  if (!ssid || ssid->empty()) check(!read);
  return 0;
}
