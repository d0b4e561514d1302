// Apply requests: reading both JSON forms, writing, validation, the plan and
// running it.
#include "netcore/apply_request.hpp"

#include <gtest/gtest.h>

#include "netcore/json/value.hpp"
#include "netcore/json/value_source.hpp"
#include "netcore/testing/fake_tool.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

// Reads from text and returns "ok" or the full error message, which for a text source ends with
// the line and column.
std::string read_error(std::string_view text) {
  auto request = read_apply_request(text);
  return request ? std::string("ok") : error_message(request.error());
}

// The same request read from a parsed value: the message without position.
std::string read_value_error(std::string_view text) {
  // Text that does not parse at all gives "unparsable", which then fails to match any expected
  // message.
  auto value = json::parse_value(text);
  if (!value) return "unparsable";
  json::ValueSource source(*value);
  auto request = read_apply_request(source);
  return request ? std::string("ok") : request.error().message();
}

// A shared DHCP record for the cases that vary only the DNS record.
constexpr std::string_view kDhcpAuto = R"({"mode":"dhcp"})";

// Builds a whole request for adapter Wi-Fi with the given ipv4 and dns texts inserted verbatim, so
// a case can break just one record; dns defaults to auto mode.
std::string request_text(std::string_view ipv4, std::string_view dns = R"({"mode":"auto"})") {
  return std::string(R"({"adapter":"Wi-Fi","ipv4":)") + std::string(ipv4) + R"(,"dns":)" +
         std::string(dns) + "}";
}

// Each case is read twice and must give the same message, once with and once without a position.
// Missing-field errors point at the closing brace: the text {"adapter":"Wi-Fi"} is 19 characters
// long, so its error is at column 19, and {} gives column 2.
TEST(ReadApplyRequest, FaultsFromTextAndFromValue) {
  struct Case {
    std::string text;
    std::string message;  // as read from a value; from text it has a position
    std::string position;
  };
  // In the array cases, ["manual"] has zero elements left after the tag and reports invalid length
  // 0. An empty array has no tag and reports missing mode, and ["dhcp",1] carries an element the
  // unit variant does not take.
  const Case cases[] = {
      {R"({"adapter":"Wi-Fi"})", "missing field `ipv4`", " at line 1 column 19"},
      {R"({})", "missing field `adapter`", " at line 1 column 2"},
      {R"({"ipv4":{"mode":"dhcp"}})", "missing field `adapter`", " at line 1 column 24"},
      {request_text(R"({"mode":"DHCP"})"), "unknown variant `DHCP`, expected `dhcp` or `static`",
       " at line 1 column 40"},
      {request_text(R"({"address":"1.2.3.4"})"), "missing field `mode`", " at line 1 column 47"},
      {request_text(R"({"mode":5})"), "invalid type: integer `5`, expected variant identifier",
       " at line 1 column 35"},
      {request_text(R"({"mode":"static","prefix":24})"), "missing field `address`",
       " at line 1 column 55"},
      {request_text(R"({"mode":"static"})"), "missing field `address`", " at line 1 column 43"},
      {request_text(R"({"mode":"static","address":"1.2.3.4","prefix":300})"),
       "invalid value: integer `300`, expected u8", " at line 1 column 76"},
      {request_text(R"({"mode":"static","address":"1.2.3.4","prefix":-1})"),
       "invalid value: integer `-1`, expected u8", " at line 1 column 75"},
      {request_text(R"({"mode":"static","address":"1.2.3.4","prefix":"24"})"),
       "invalid type: string \"24\", expected u8", " at line 1 column 77"},
      {request_text(R"({"mode":"static","address":"1.2.3.4","prefix":24.5})"),
       "invalid type: floating point `24.5`, expected u8", " at line 1 column 77"},
      {request_text(R"({"mode":"static","address":"192.168.01.5","prefix":24})"),
       "invalid IPv4 address syntax", " at line 1 column 80"},
      {request_text(kDhcpAuto, R"({"mode":"manual","servers":["1.1.1.1","fe80::1%en0"]})"),
       "invalid IP address syntax", " at line 1 column 102"},
      {request_text(kDhcpAuto, R"({"mode":"manual"})"), "missing field `servers`",
       " at line 1 column 66"},
      {request_text(kDhcpAuto, R"({"mode":"manual","servers":"1.1.1.1"})"),
       "invalid type: string \"1.1.1.1\", expected a sequence", " at line 1 column 86"},
      {request_text(kDhcpAuto, R"(["manual"])"),
       "invalid length 0, expected struct variant DnsConfig::Manual with 1 element",
       " at line 1 column 59"},
      {request_text(kDhcpAuto, "[]"), "missing field `mode`", " at line 1 column 50"},
      {request_text(R"(["dhcp",1])"), "invalid length 2, expected fewer elements in array",
       " at line 1 column 36"},
      {request_text(R"(["static","1.2.3.4",24])"),
       "invalid length 2, expected struct variant Ipv4Config::Static with 3 elements",
       " at line 1 column 49"},
      {request_text("null"), "invalid type: null, expected internally tagged enum Ipv4Config",
       " at line 1 column 30"},
      {R"({"adapter":7})", "invalid type: integer `7`, expected a string", " at line 1 column 12"},
      {R"(["Wi-Fi",{"mode":"dhcp"}])",
       "invalid length 2, expected struct ApplyRequest with 3 elements", " at line 1 column 25"},
      {R"("Wi-Fi")", "invalid type: string \"Wi-Fi\", expected struct ApplyRequest",
       " at line 1 column 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error(c.text), c.message + c.position) << c.text;
    EXPECT_EQ(read_value_error(c.text), c.message) << c.text;
  }
}

// A repeated known key fails only when read from text, positioned at the end of the second key. In
// the first case, {"adapter":"a", takes 15 columns, so the repeated "adapter" spans columns 16 to
// 24.
TEST(ReadApplyRequest, RepeatedKeysInTextOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"adapter":"a","adapter":"b","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}})",
       "duplicate field `adapter` at line 1 column 24"},
      {request_text(R"({"mode":"dhcp","mode":"dhcp"})"),
       "duplicate field `mode` at line 1 column 47"},
      {request_text(R"({"mode":"static","address":"1.2.3.4","address":"1.2.3.5","prefix":8})"),
       "duplicate field `address` at line 1 column 94"},
      {request_text(kDhcpAuto, R"({"servers":[],"mode":"manual","servers":[]})"),
       "duplicate field `servers` at line 1 column 92"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
  // Other repeated keys are ignored.
  EXPECT_EQ(read_error(request_text(R"({"mode":"dhcp","x":1,"x":2})")), "ok");
}

// The two forms mix freely: the top level and the IPv4 record are arrays, the DNS record is an
// object with servers before mode, and white space surrounds the whole text. Writing back gives
// the object form with IPv6 in compressed text.
TEST(ReadApplyRequest, FormsThatRead) {
  auto request = read_apply_request(
      R"( ["Ethernet #1", ["static","10.0.0.2",8,null],
          {"servers":["2606:4700:0:0:0:0:0:1111","::ffff:192.0.2.1"],"mode":"manual"}] )");
  ASSERT_TRUE(request) << error_message(request.error());
  EXPECT_EQ(
      write_apply_request(*request),
      R"({"adapter":"Ethernet #1","ipv4":{"mode":"static","address":"10.0.0.2","prefix":8,"gateway":null},)"
      R"("dns":{"mode":"manual","servers":["2606:4700::1111","::ffff:192.0.2.1"]}})");

  // Unknown members are skipped at every level. Members of the other variant, such as prefix and
  // the non-address "x" under dhcp or servers under auto, are never read, so they neither fail nor
  // appear in the output.
  auto extras = read_apply_request(
      R"({"extra":[1,{"a":null}],"dns":{"mode":"auto","servers":[]},"adapter":"A","ipv4":{"prefix":1,"mode":"dhcp","address":"x"}})");
  ASSERT_TRUE(extras);
  EXPECT_EQ(write_apply_request(*extras),
            R"({"adapter":"A","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}})");

  // In the object form a missing gateway reads as no gateway, whereas the array form requires the
  // element.
  auto no_gateway =
      read_apply_request(request_text(R"({"mode":"static","address":"1.2.3.4","prefix":24})"));
  ASSERT_TRUE(no_gateway);
  EXPECT_EQ(std::get<Static>(no_gateway->ipv4).gateway, std::nullopt);

  // Trailing white space, newline included, is accepted; any other trailing character fails.
  EXPECT_EQ(read_error(request_text(kDhcpAuto) + " \n"), "ok");
  EXPECT_EQ(read_error(request_text(kDhcpAuto) + " x"), "trailing characters at line 1 column 66");
}

// parse_ipv4 is dereferenced unchecked, so callers pass only valid address text. The prefix is an
// int cast to uint8, so values like 0 and 33 can be built to exercise validation.
ApplyRequest static_request(std::string address, int prefix, std::optional<std::string> gateway) {
  Static s{*parse_ipv4(address), static_cast<std::uint8_t>(prefix), std::nullopt};
  if (gateway) s.gateway = *parse_ipv4(*gateway);
  return ApplyRequest{"Wi-Fi", s, Auto{}};
}

// DHCP and Auto, so only the adapter name can fail validation.
ApplyRequest with_adapter(std::string name) {
  return ApplyRequest{std::move(name), Dhcp{}, Auto{}};
}

// Repeats one address count times; validation looks only at the count, not at duplicates.
ApplyRequest with_servers(std::size_t count) {
  Manual manual;
  for (std::size_t i = 0; i < count; ++i) manual.servers.push_back(*parse_ip("2001:db8::1"));
  return ApplyRequest{"Wi-Fi", Dhcp{}, manual};
}

TEST(ValidateRequest, Checks) {
  const std::pair<ApplyRequest, std::string> cases[] = {
      {with_adapter(std::string(128, 'a')), "ok"},
      {with_adapter(std::string(129, 'a')),
       "configuración inválida: nombre de adaptador no válido: \"" + std::string(129, 'a') + "\""},
      {with_adapter(""), "configuración inválida: nombre de adaptador no válido: \"\""},
      {with_adapter("-x"), "configuración inválida: nombre de adaptador no válido: \"-x\""},
      {with_adapter(" "), "configuración inválida: nombre de adaptador no válido: \" \""},
      {with_adapter("   "), "configuración inválida: nombre de adaptador no válido: \"   \""},
      {with_adapter(" Wi-Fi "), "ok"},
      {with_adapter("Wi-Fi"), "ok"},
      {with_adapter("Thunderbolt Bridge (2)"), "ok"},
      {with_adapter("Ethernet #1"), "ok"},
      {with_adapter("Conexión_Señal.1:x"), "ok"},
      {with_adapter("a/b"), "configuración inválida: nombre de adaptador no válido: \"a/b\""},
      {with_adapter("a$b"), "configuración inválida: nombre de adaptador no válido: \"a$b\""},
      {with_adapter("a\"b\n"),
       "configuración inválida: nombre de adaptador no válido: \"a\\\"b\\n\""},
      {with_adapter("e\xcc\x81"),
       "configuración inválida: nombre de adaptador no válido: \"e\\u{301}\""},
      {static_request("192.168.1.50", 0, std::nullopt),
       "configuración inválida: prefijo /0 fuera de rango (1-32)"},
      {static_request("192.168.1.50", 33, std::nullopt),
       "configuración inválida: prefijo /33 fuera de rango (1-32)"},
      {static_request("10.0.0.1", 1, std::nullopt), "ok"},
      {static_request("10.0.0.1", 32, std::nullopt), "ok"},
      {static_request("0.0.0.0", 24, std::nullopt),
       "configuración inválida: 0.0.0.0 no es una dirección de host válida"},
      {static_request("255.255.255.255", 24, std::nullopt),
       "configuración inválida: 255.255.255.255 no es una dirección de host válida"},
      {static_request("127.0.0.1", 8, std::nullopt),
       "configuración inválida: 127.0.0.1 no es una dirección de host válida"},
      {static_request("224.0.0.1", 8, std::nullopt),
       "configuración inválida: 224.0.0.1 no es una dirección de host válida"},
      {static_request("223.255.255.1", 8, std::nullopt), "ok"},
      {static_request("240.0.0.1", 8, std::nullopt), "ok"},
      {static_request("192.168.1.50", 24, "192.168.2.1"),
       "configuración inválida: la puerta de enlace 192.168.2.1 no está en la subred "
       "192.168.1.50/24"},
      {static_request("192.168.1.50", 24, "192.168.1.50"),
       "configuración inválida: la puerta de enlace no puede ser la propia IP"},
      {static_request("192.168.1.50", 24, "192.168.1.0"), "ok"},
      {static_request("192.168.1.50", 24, "192.168.1.255"), "ok"},
      {static_request("192.168.1.50", 32, "192.168.1.51"),
       "configuración inválida: la puerta de enlace 192.168.1.51 no está en la subred "
       "192.168.1.50/32"},
      {with_servers(0), "configuración inválida: DNS manual sin servidores"},
      {with_servers(4), "ok"},
      {with_servers(5), "configuración inválida: máximo 4 servidores DNS"},
  };
  for (const auto& [request, expected] : cases) {
    const auto result = validate_request(request);
    EXPECT_EQ(result ? std::string("ok") : error_message(result.error()), expected)
        << request.adapter;
  }
}

// The override is a member, so it lasts for the whole test; use points the network-setup tool at
// the given fake.
class WithFakeNetworkSetup : public ::testing::Test {
 protected:
  void use(const testing::FakeTool& tool) { tools_.networksetup(tool.path()); }

 private:
  testing::ToolOverride tools_;
};

// DHCP with Auto gives -setdhcp, then -setdnsservers with Empty. Static with Manual gives
// -setmanual with a dotted mask, then the servers in order, with IPv6 written in compressed text.
TEST_F(WithFakeNetworkSetup, PlansTheTwoCommands) {
  testing::FakeTool tool;
  use(tool);
  auto dhcp = plan_commands(ApplyRequest{"Thunderbolt Bridge", Dhcp{}, Auto{}});
  ASSERT_TRUE(dhcp);
  ASSERT_EQ(dhcp->size(), 2u);
  EXPECT_EQ((*dhcp)[0], new_command(tool.path(), {"-setdhcp", "Thunderbolt Bridge"}));
  EXPECT_EQ((*dhcp)[1],
            new_command(tool.path(), {"-setdnsservers", "Thunderbolt Bridge", "Empty"}));

  for (const auto& [prefix, mask] :
       {std::pair{24, "255.255.255.0"}, {1, "128.0.0.0"}, {32, "255.255.255.255"}}) {
    auto request = static_request("10.0.0.5", prefix, prefix == 32 ? "10.0.0.5" : "10.0.0.1");
    if (prefix == 32) continue;  // a /32 gateway other than the address fails validation
    request.dns = Manual{{*parse_ip("2606:4700:0:0:0:0:0:1111"), *parse_ip("1.1.1.1")}};
    auto plan = plan_commands(request);
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)[0],
              new_command(tool.path(), {"-setmanual", "Wi-Fi", "10.0.0.5", mask, "10.0.0.1"}));
    EXPECT_EQ((*plan)[1],
              new_command(tool.path(), {"-setdnsservers", "Wi-Fi", "2606:4700::1111", "1.1.1.1"}));
  }

  // The bad prefix comes from the validation inside plan_commands. The Static without a gateway
  // passes validation but is refused by the plan with its own message.
  auto bad_prefix = plan_commands(static_request("10.0.0.5", 33, std::nullopt));
  EXPECT_EQ(error_message(bad_prefix.error()),
            "configuración inválida: prefijo /33 fuera de rango (1-32)");
  auto no_gateway = plan_commands(static_request("10.0.0.5", 24, std::nullopt));
  EXPECT_EQ(error_message(no_gateway.error()),
            "configuración inválida: en macOS una IP estática necesita puerta de enlace");
}

// The fake records each call as its arguments joined by '|'. With a tool that exits with code 4,
// the error names the full command and the tool's output, and only the IPv4 command is ever
// called.
TEST_F(WithFakeNetworkSetup, ApplyRunsInOrderAndStopsAtTheFirstFailure) {
  testing::FakeTool ok;
  use(ok);
  ASSERT_TRUE(apply_request(ApplyRequest{"Wi-Fi", Dhcp{}, Auto{}}));
  EXPECT_EQ(ok.calls(), (std::vector<std::string>{"-setdhcp|Wi-Fi", "-setdnsservers|Wi-Fi|Empty"}));

  testing::FakeTool failing(4, "You must run this tool as root.");
  use(failing);
  auto result = apply_request(ApplyRequest{"Wi-Fi", Dhcp{}, Auto{}});
  ASSERT_FALSE(result);
  EXPECT_EQ(error_message(result.error()),
            "el comando `" + failing.path() +
                " -setdhcp Wi-Fi` falló (código Some(4)): You must run this tool as root.");
  EXPECT_EQ(failing.calls().size(), 1u);
}

// IPv6 is written in lower case, and its longest run of two or more zero groups becomes "::", the
// first run on a tie. A single zero group stays as it is. A dotted tail is kept only after
// "::ffff:", and IPv4 text comes back unchanged.
TEST(IpText, ReadAndWrite) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2606:4700:0:0:0:0:0:1111", "2606:4700::1111"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"::FFFF:C000:0201", "::ffff:192.0.2.1"},
      {"::", "::"},
      {"::1", "::1"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      {"1.2.3.4", "1.2.3.4"},
  };
  for (const auto& [in, out] : cases) {
    auto ip = parse_ip(in);
    ASSERT_TRUE(ip) << in;
    EXPECT_EQ(format_ip(*ip), out);
  }
  // Rejected inputs: a zone suffix, two "::", a group over four digits, seven or nine groups, a
  // leading lone colon, three or five dotted parts, a leading zero or plus sign, an octet over
  // 255, a trailing blank, a short dotted tail and a non-hex digit.
  for (const std::string_view bad :
       {"fe80::1%en0", "1::2::3", "12345::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", ":1::", "1.2.3",
        "01.2.3.4", "1.2.3.4 ", "256.1.1.1", "+1.2.3.4", "1.2.3.4.5", "::1.2.3", "g::"}) {
    EXPECT_FALSE(parse_ip(bad)) << bad;
  }
}

}  // namespace
}  // namespace netcore
