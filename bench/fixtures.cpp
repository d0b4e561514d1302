/*
 * Builds the benchmark's profiles and history JSON from a seeded pseudo-random sequence. Each
 * fixture function starts a fresh Sequence and a pretty Writer, then writes an array of `count`
 * objects. Every choice of a field's presence or value is drawn from the sequence, so repeated
 * calls with one count draw the same values. History entries draw their own profile ids and names;
 * they are not taken from the profiles.
 */
#include "bench/fixtures.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "netcore/json/writer.hpp"

namespace bench {

namespace {

using netcore::json::Layout;
using netcore::json::Writer;

// A fixed pseudo-random sequence, so every run reads the same files.
class Sequence {
 public:
  // Each step xors the state with a shifted copy of itself. A zero state would stay zero forever,
  // so the seed must not be zero.
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Reduces by remainder, so below(8) gives 0 to 7; n must not be zero.
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t state_ = 2463534242u;
};

std::string uuid_text(Sequence& seq) {
  // The text takes the shape of a version-4 UUID. The third group begins with 4, and 0x8000 |
  // below(0x4000) lies between 0x8000 and 0xbfff, so the fourth group begins with 8, 9, a or b.
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:08x}{:04x}", seq.next(), seq.below(0x10000),
                     seq.below(0x1000), 0x8000 | seq.below(0x4000), seq.next(), seq.below(0x10000));
}

std::string ipv4_text(Sequence& seq) {
  // The first octet runs from 10 to 209 and the last from 1 to 254.
  return fmt::format("{}.{}.{}.{}", 10 + seq.below(200), seq.below(256), seq.below(256),
                     1 + seq.below(254));
}

constexpr const char* kNames[] = {"Oficina",    "Casa",          "Cafetería Ñandú", "Laboratorio",
                                  "Biblioteca", "Hotel \"Mar\"", "Estación",        "Taller"};
constexpr const char* kAdapters[] = {"Wi-Fi", "Ethernet", "Thunderbolt Bridge",
                                     "USB 10/100/1000 LAN", "Ethernet #1"};
constexpr const char* kServers[] = {
    "1.1.1.1", "8.8.8.8", "9.9.9.9", "2606:4700:4700::1111", "2001:4860:4860::8888", "192.168.1.1"};

void write_profile(Writer& w, Sequence& seq, int index) {
  w.begin_object();
  w.key("id");
  w.string(uuid_text(seq));
  w.key("name");
  w.string(fmt::format("{} {}", kNames[seq.below(8)], index));
  w.key("color");
  // About a third of profiles have no colour. Half use DHCP and write only the mode; static ones
  // get a prefix of 16 to 30 and, about one time in five, a null gateway.
  if (seq.below(3) == 0) {
    w.null();
  } else {
    w.string(fmt::format("#{:06x}", seq.below(0x1000000)));
  }
  w.key("adapter");
  w.string(kAdapters[seq.below(5)]);
  w.key("ipv4");
  w.begin_object();
  w.key("mode");
  if (seq.below(2) == 0) {
    w.string("dhcp");
  } else {
    w.string("static");
    w.key("address");
    w.string(ipv4_text(seq));
    w.key("prefix");
    w.unsigned_integer(16 + seq.below(15));
    w.key("gateway");
    if (seq.below(5) == 0) {
      w.null();
    } else {
      w.string(ipv4_text(seq));
    }
  }
  w.end_object();
  w.key("dns");
  w.begin_object();
  w.key("mode");
  if (seq.below(2) == 0) {
    w.string("auto");
  } else {
    w.string("manual");
    w.key("servers");
    w.begin_array();
    for (std::uint32_t i = 0, n = 1 + seq.below(4); i < n; ++i) w.string(kServers[seq.below(6)]);
    w.end_array();
  }
  w.end_object();
  w.key("rules");
  w.begin_array();
  // Each profile gets zero to two rules named "Red-index-i", so no two profiles share an SSID.
  for (std::uint32_t i = 0, n = seq.below(3); i < n; ++i) {
    w.begin_object();
    w.key("kind");
    w.string("wifiSsid");
    w.key("ssid");
    w.string(fmt::format("Red-{}-{}", index, i));
    w.end_object();
  }
  w.end_array();
  w.key("autoApply");
  w.boolean(seq.below(2) == 0);
  w.key("hotkey");
  // About one profile in four has a hotkey. Its digit is index % 10, so hotkeys repeat across
  // profiles.
  if (seq.below(4) == 0) {
    w.string(fmt::format("CmdOrCtrl+Alt+{}", index % 10));
  } else {
    w.null();
  }
  w.end_object();
}

constexpr const char* kTriggers[] = {"manual", "tray", "hotkey", "auto"};

void write_entry(Writer& w, Sequence& seq, int index) {
  const bool ok = seq.below(4) != 0;
  w.begin_object();
  w.key("at");
  // When nanos is zero, about a third of the time, the fraction is left out. Days stop at 28, so
  // every month gives a valid date.
  const std::uint32_t nanos = seq.below(3) == 0 ? 0 : seq.below(1000000000);
  std::string at = fmt::format("2024-{:02}-{:02}T{:02}:{:02}:{:02}", 1 + seq.below(12),
                               1 + seq.below(28), seq.below(24), seq.below(60), seq.below(60));
  if (nanos != 0) at += fmt::format(".{:09}", nanos);
  at += 'Z';
  w.string(at);
  w.key("profileId");
  w.string(uuid_text(seq));
  w.key("profileName");
  w.string(fmt::format("{} {}", kNames[seq.below(8)], index));
  w.key("ssid");
  if (seq.below(3) == 0) {
    w.null();
  } else {
    w.string(fmt::format("Red-{}", seq.below(50)));
  }
  w.key("ok");
  w.boolean(ok);
  w.key("message");
  // Only failed entries carry the message, about one in four.
  if (ok) {
    w.null();
  } else {
    w.string(
        "el comando `/usr/sbin/networksetup -setmanual Wi-Fi 192.168.1.50 255.255.255.0 "
        "192.168.1.1` falló (código Some(1)): ** Error: The parameters were not valid.");
  }
  w.key("trigger");
  w.string(kTriggers[seq.below(4)]);
  w.end_object();
}

}  // namespace

std::string profiles_fixture(int count) {
  Sequence seq;
  Writer w(Layout::pretty);
  w.begin_array();
  for (int i = 0; i < count; ++i) write_profile(w, seq, i);
  w.end_array();
  return w.take();
}

std::string history_fixture(int count) {
  Sequence seq;
  Writer w(Layout::pretty);
  w.begin_array();
  for (int i = 0; i < count; ++i) write_entry(w, seq, i);
  w.end_array();
  return w.take();
}

}  // namespace bench
