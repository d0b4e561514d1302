// The privileged apply mode: payload coding, the argument list, outputs and
// exit status.
#include "netcore/apply_mode.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "netcore/run_dir.hpp"
#include "netcore/testing/fake_tool.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

// An independent Base64url encoder without padding, used to check `encode_apply_payload`. Leftover
// bits are shifted left and zero-filled, so "{}a" (3 bytes, 24 bits) gives 4 characters.
std::string encode_text(std::string_view text) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    acc = (acc << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
  return out;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Static addressing with a gateway and two manual DNS servers, one of each address family, so that
// both tool commands run.
const ApplyRequest kRequest{"Thunderbolt Bridge",
                            Static{*parse_ipv4("10.1.2.3"), 24, parse_ipv4("10.1.2.1")},
                            Manual{{*parse_ip("1.1.1.1"), *parse_ip("2606:4700::1111")}}};

TEST(ApplyPayload, RoundTripsAndIsOneShellWord) {
  const std::string payload = encode_apply_payload(kRequest);
  EXPECT_EQ(payload, encode_text(write_apply_request(kRequest)));
  EXPECT_EQ(
      payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  auto decoded = decode_apply_payload(payload);
  ASSERT_TRUE(decoded) << error_message(decoded.error());
  EXPECT_EQ(*decoded, kRequest);
}

TEST(ApplyPayload, StrictBase64) {
  const std::string good =
      encode_text(R"({"adapter":"Wi-Fi","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}})");
  ASSERT_TRUE(decode_apply_payload(good));
  // Each case is refused: padding "=", '+' and '/' from the other alphabet, an embedded newline, a
  // trailing space, "A" (length 1 modulo 4) and "AB".
  for (const std::string& bad : {good + "=", encode_text("{}a") + "==", std::string("ab+c"),
                                 std::string("ab/c"), good.substr(0, 8) + "\n" + good.substr(8),
                                 std::string("A"), std::string("AB"), good + " "}) {
    auto decoded = decode_apply_payload(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_EQ(error_message(decoded.error()), "configuración inválida: payload no es base64 válido")
        << bad;
  }
  // "AB" leaves data-less bits set; "AA" does not and decodes to one zero byte.
  EXPECT_EQ(error_message(decode_apply_payload("").error()),
            "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(error_message(decode_apply_payload(encode_text(R"({"adapter":"Wi-Fi"})")).error()),
            "missing field `ipv4` at line 1 column 19");
}

class ApplyMain : public ::testing::Test {
 protected:
  void use(const testing::FakeTool& tool) { tools.networksetup(tool.path()); }

  // Runs the mode and gives its status and standard error.
  std::pair<int, std::string> run(std::vector<std::string> args) {
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the call, so each case sees only its own output.
    const int status = apply_main(args);
    return {status, ::testing::internal::GetCapturedStderr()};
  }

  testing::TempDir dir;
  testing::ToolOverride tools;
};

TEST_F(ApplyMain, SuccessIsSilentAndLeavesTheResultFileAlone) {
  testing::FakeTool tool;
  use(tool);
  const auto result = dir.path() / "result";
  std::ofstream(result) << "before";
  const auto [status, err] = run({"/bin/brivola", "--minimized", "--apply",
                                  encode_apply_payload(kRequest), "--result", result.string()});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(slurp(result), "before");
  // The fake records each call with its arguments joined by '|'. Prefix 24 is written as the mask
  // 255.255.255.0.
  EXPECT_EQ(tool.calls(), (std::vector<std::string>{
                              "-setmanual|Thunderbolt Bridge|10.1.2.3|255.255.255.0|10.1.2.1",
                              "-setdnsservers|Thunderbolt Bridge|1.1.1.1|2606:4700::1111"}));
}

TEST_F(ApplyMain, FailuresGoToStandardErrorAndTheResultFile) {
  testing::FakeTool tool(1, "** Error: The parameters were not valid.");
  use(tool);
  const auto result = (dir.path() / "result").string();
  const std::string payload = encode_apply_payload(kRequest);
  const std::string dash_adapter =
      encode_text(R"({"adapter":"-x","ipv4":{"mode":"dhcp"},"dns":{"mode":"auto"}})");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"/bin/brivola", "--result", result, "--apply"}, "configuración inválida: falta payload"},
      {{"--apply"}, "configuración inválida: falta payload"},
      {{"b", "--apply", "a=", "--result", result},
       "configuración inválida: payload no es base64 válido"},
      {{"b", "--apply", "", "--result", result}, "EOF while parsing a value at line 1 column 0"},
      {{"b", "--apply", dash_adapter, "--result", result},
       "configuración inválida: nombre de adaptador no válido: \"-x\""},
      {{"b", "--apply", payload, "--result", result},
       "el comando `" + tool.path() +
           " -setmanual \"Thunderbolt Bridge\" 10.1.2.3 255.255.255.0 10.1.2.1` falló (código "
           "Some(1)): ** Error: The parameters were not valid."},
      // The payload after the first --apply counts; the first --result too.
      {{"b", "--apply", "@", "--apply", payload, "--result", result, "--result", "/nonexistent/x"},
       "configuración inválida: payload no es base64 válido"},
  };
  for (const auto& c : cases) {
    // The old text is longer than some messages, so an exact match shows that the file was
    // replaced, not overwritten in place.
    std::ofstream(result) << "old contents that are longer than some messages";
    const auto [status, err] = run(c.args);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, c.message + "\n");
    // A result file is expected only when its path is one of the arguments. The case whose first
    // --result names another path leaves it alone.
    const bool named = std::find(c.args.begin(), c.args.end(), result) != c.args.end();
    EXPECT_EQ(slurp(result), named ? c.message : "old contents that are longer than some messages");
  }
  // The invalid adapter stopped before any command; only the last valid payloads ran one each.
  EXPECT_EQ(tool.calls().size(), 1u);
}

TEST_F(ApplyMain, ResultLastMeansNoResultFileAndUnwritableOnesAreIgnored) {
  // "--result" right after --apply is the payload (it is valid Base64 text).
  const auto [status, err] = run({"b", "--apply", "--result"});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "expected value at line 1 column 1\n");
  // Here --apply has no value, and the result path names a folder that does not exist. Only the
  // message reaches standard error.
  const auto [status2, err2] = run({"b", "--result", "/nonexistent/dir/file", "--apply"});
  EXPECT_EQ(status2, 1);
  EXPECT_EQ(err2, "configuración inválida: falta payload\n");
}

TEST_F(ApplyMain, AsRootAToolOthersCanChangeIsRefusedBeforeAnyRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root checks its tools";
  // Others' write permission is added first to the tool and then to its folder. Either way the
  // tool is refused before any call.
  for (const bool open_folder : {false, true}) {
    testing::FakeTool tool;
    use(tool);
    const std::string open = open_folder ? tool.dir().string() : tool.path();
    std::filesystem::permissions(open, std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    const auto [status, err] = run({"b", "--apply", encode_apply_payload(kRequest)});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "no se ejecuta " + tool.path() +
                       " con derechos de administrador: otros usuarios pueden escribir en " + open +
                       "\n");
    EXPECT_TRUE(tool.calls().empty());
  }
}

// As root both commands of an apply run under one lock: while another apply
// holds it, this one runs none.
TEST_F(ApplyMain, AsRootAnApplyWaitsForTheOneUnderWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root takes the apply lock";
  testing::FakeTool tool;
  use(tool);
  const auto locks = open_run_dir(platform_tools().run_dir);
  ASSERT_TRUE(locks) << locks.error();
  // A zero timeout makes the test fail at once if the lock is already held, not wait for it.
  auto other = take_lock(*locks, kApplyLock, std::chrono::milliseconds(0));
  ASSERT_TRUE(other) << other.error();
  std::thread apply([] { EXPECT_TRUE(apply_request(kRequest)); });
  // While the other holder keeps the lock, the apply thread has run nothing. Releasing the lock
  // lets both commands run.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(tool.calls().empty());
  other->reset();
  apply.join();
  EXPECT_EQ(tool.calls().size(), 2u);
}

TEST_F(ApplyMain, MissingToolIsAnIoFailure) {
  // A missing tool fails with the operating system's error text, not a tool message.
  tools.networksetup((dir.path() / "no-such-tool").string());
  const auto [status, err] = run({"b", "--apply", encode_apply_payload(kRequest)});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace netcore
