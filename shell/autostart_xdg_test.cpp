/*
 * Tests where the autostart folder is found, how Exec values are quoted and escaped, when an entry
 * reads as active, and the service's file handling in a temporary folder. The Exec table is
 * shared: one test compares each value, and another writes each into an entry and has the
 * desktop's validator check the file.
 */
#include "shell/autostart_xdg.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "netcore/data_file.hpp"
#include "netcore/exec.hpp"
#include "netcore/testing/fake_tool.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

// An empty XDG_CONFIG_HOME behaves as unset, and an empty HOME as no home.
TEST(AutostartDir, ConfigHomeWhenAbsoluteElseHome) {
  EXPECT_EQ(autostart_dir("/x/config", "/home/u"), fs::path("/x/config/autostart"));
  EXPECT_EQ(autostart_dir("relative", "/home/u"), fs::path("/home/u/.config/autostart"));
  EXPECT_EQ(autostart_dir("", "/home/u"), fs::path("/home/u/.config/autostart"));
  EXPECT_EQ(autostart_dir(std::nullopt, "/home/u"), fs::path("/home/u/.config/autostart"));
  EXPECT_EQ(autostart_dir(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(autostart_dir(std::nullopt, fs::path()), std::nullopt);
}

// Each path is followed by "--minimized"; the expected text is the file's.
const struct {
  const char* path;
  // exec is the text written to the file. A backslash added by the quoting is doubled by the
  // string escapes, so it shows as two, and a backslash of the path shows as four. Every percent
  // is doubled, so none is taken as a field code such as %u.
  const char* exec;
} kExecCases[] = {
    {"/usr/bin/brivola", "/usr/bin/brivola --minimized"},
    {"/opt/my apps/brivola", R"("/opt/my apps/brivola" --minimized)"},
    {"/opt/it's/brivola", R"("/opt/it's/brivola" --minimized)"},
    {"/opt/say \"hi\"/brivola", R"("/opt/say \\"hi\\"/brivola" --minimized)"},
    {"/opt/back\\slash/brivola", R"("/opt/back\\\\slash/brivola" --minimized)"},
    {"/opt/$HOME/brivola", R"("/opt/\\$HOME/brivola" --minimized)"},
    {"/opt/`id`/brivola", R"("/opt/\\`id\\`/brivola" --minimized)"},
    {"/opt/100%/brivola", "/opt/100%%/brivola --minimized"},
    {"/opt/50% off/%u", R"("/opt/50%% off/%%u" --minimized)"},
    {"/opt/~me/a;b&c|d<e>f*g?h#i(j)/brivola",
     R"("/opt/~me/a;b&c|d<e>f*g?h#i(j)/brivola" --minimized)"},
    {"/opt/tab\there/brivola", R"("/opt/tab\there/brivola" --minimized)"},
    {"/opt/line\nbreak/brivola", R"("/opt/line\nbreak/brivola" --minimized)"},
    {"/opt/josé/brivola", "/opt/josé/brivola --minimized"},
};

TEST(DesktopExec, QuotesAndEscapesEachArgument) {
  for (const auto& c : kExecCases) {
    // Each path is the program, followed by one plain argument that needs no quoting.
    auto value = desktop_exec_value({c.path, "--minimized"});
    ASSERT_TRUE(value) << c.path;
    EXPECT_EQ(*value, c.exec) << c.path;
  }
  auto empty = desktop_exec_value({"/bin/x", ""});
  ASSERT_TRUE(empty);
  // An empty argument survives as a pair of quotes.
  EXPECT_EQ(*empty, R"(/bin/x "")");
}

TEST(DesktopExec, RefusesControlCharacters) {
  // Each path holds a control byte other than tab, line feed or carriage return, which the entry
  // cannot carry.
  for (const char* path : {"/opt/a\001b", "/opt/a\x7f", "/opt/\x1b[0m"}) {
    EXPECT_FALSE(desktop_exec_value({path})) << path;
  }
}

TEST(AutostartEntry, WritesAWholeEntry) {
  // The comment's line feed must come out as \n so the value stays on its line.
  auto text =
      autostart_entry_text({"Brivola", "Perfiles\nde red", {"/usr/bin/brivola", "--minimized"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Brivola\n"
            "Comment=Perfiles\\nde red\nExec=/usr/bin/brivola --minimized\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // The service's own output must read back as active.
  EXPECT_TRUE(autostart_entry_active(*text));
}

TEST(AutostartEntry, ActiveUnlessHiddenOrSwitchedOff) {
  // Covers indentation and CRLF endings, blanks around the equals sign, a non-boolean value, a
  // switch-off that a later true cannot undo, keys in other groups before and after, a
  // commented-out key, and files with no exact Desktop Entry group.
  const struct {
    const char* text;
    bool active;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=x\n", true},
      {"# comment\n\n  [Desktop Entry]\r\nExec=x\r\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = 1\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nHidden=yes\n", true},  // not a boolean: ignored, as readers do
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=true\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
      {"[Other]\nHidden=true\n[Desktop Entry]\nExec=x\n", true},
      {"[Desktop Entry]\n#Hidden=true\n", true},
      {"", false},
      {"Exec=x\n", false},
      {"[Desktop Entry", false},
      {"[desktop entry]\nExec=x\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_entry_active(c.text), c.active) << c.text;
}

class XdgAutostartTest : public ::testing::Test {
 protected:
  // Each fixture writes into its own temporary folder; the empty executable_error means the
  // command has its program.
  XdgAutostartService::Config config(std::string program = "/usr/bin/brivola") {
    return {temp.path() / "config" / "autostart", "com.quendaro.brivola.desktop",
            AutostartEntry{"Brivola", "Cambio rápido", {std::move(program), "--minimized"}}, ""};
  }
  fs::path entry() const {
    return temp.path() / "config" / "autostart" / "com.quendaro.brivola.desktop";
  }
  static std::string read(const fs::path& path) { return netcore::read_regular_file(path).value(); }
  static void write(const fs::path& path, std::string_view text) {
    // An ASSERT here only leaves this helper, not the calling test.
    ASSERT_TRUE(netcore::replace_file(path, text));
  }

  netcore::testing::TempDir temp;
  XdgAutostartService service;
};

TEST_F(XdgAutostartTest, FailsUntilThePluginInstallsIt) {
  EXPECT_EQ(service.is_enabled().error().text, "the start-at-login plugin is not installed");
  EXPECT_FALSE(service.enable());
  EXPECT_FALSE(service.disable());
}

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  service.install(config());
  // Before enable the file does not exist, which reads as false, not as an error.
  EXPECT_EQ(service.is_enabled(), false);
  ASSERT_TRUE(service.disable());  // nothing registered: still a success

  ASSERT_TRUE(service.enable());
  EXPECT_EQ(service.is_enabled(), true);
  EXPECT_NE(read(entry()).find("\nExec=/usr/bin/brivola --minimized\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(entry().parent_path().c_str(), &info), 0);
  // The folder that enable created is private to the user.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()),
            1);

  // Enabling twice replaces the file in place and still leaves one entry.
  ASSERT_TRUE(service.enable());  // again: the same single file
  EXPECT_EQ(service.is_enabled(), true);

  ASSERT_TRUE(service.disable());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(service.is_enabled(), false);
  ASSERT_TRUE(service.disable());
}

TEST_F(XdgAutostartTest, EnableSwitchesAHiddenEntryBackOn) {
  service.install(config());
  fs::create_directories(entry().parent_path());
  write(entry(), "[Desktop Entry]\nType=Application\nExec=/old/brivola\nHidden=true\n");
  EXPECT_EQ(service.is_enabled(), false);
  // Enable rewrites the whole file, which drops the Hidden key.
  ASSERT_TRUE(service.enable());
  EXPECT_EQ(service.is_enabled(), true);
  EXPECT_EQ(read(entry()).find("Hidden"), std::string::npos);
  // An entry of an earlier install at another path still counts as ours.
  write(entry(), "[Desktop Entry]\nType=Application\nExec=/old/brivola --minimized\n");
  // Only Hidden and the start-up switch are read, not Exec, so the old command still counts as
  // enabled.
  EXPECT_EQ(service.is_enabled(), true);
}

TEST_F(XdgAutostartTest, ReportsWhatItCannotDo) {
  auto unknown = config();
  unknown.entry.command = {"--minimized"};
  unknown.executable_error = "the path of the running executable is unknown";
  service.install(unknown);
  // The executable error is returned before anything is written, and disabling a file that was
  // never made still succeeds.
  EXPECT_EQ(service.enable().error().text, "the path of the running executable is unknown");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_TRUE(service.disable());

  auto homeless = config();
  homeless.dir.reset();
  service.install(homeless);
  // Without a home folder every request fails.
  EXPECT_FALSE(service.is_enabled());
  EXPECT_FALSE(service.enable());

  // A folder where the entry belongs is neither an entry nor removable.
  service.install(config());
  // A folder is created at the entry's own path.
  fs::create_directories(entry());
  auto enabled = service.is_enabled();
  ASSERT_FALSE(enabled);
  // The error names the path it failed on.
  EXPECT_NE(enabled.error().text.find(entry().string()), std::string::npos) << enabled.error().text;
  EXPECT_FALSE(service.enable());
  EXPECT_FALSE(service.disable());
  // Clears the autostart folder so a plain file can take its place next.
  fs::remove_all(entry().parent_path());

  // A file where the autostart folder belongs: nothing is registered.
  write(entry().parent_path(), "");
  // Reading through a file used as a folder fails with ENOTDIR, which counts as not registered.
  // Disable succeeds for the same reason, while enable cannot create the folder or write under it.
  EXPECT_EQ(service.is_enabled(), false);
  EXPECT_TRUE(service.disable());
  EXPECT_FALSE(service.enable());
}

// The desktop's own checker accepts the entry, whatever the path holds.
TEST_F(XdgAutostartTest, EntryPassesDesktopFileValidate) {
  // Each case reinstalls the service and overwrites the same entry file before checking it.
  for (const auto& c : kExecCases) {
    service.install(config(c.path));
    ASSERT_TRUE(service.enable()) << c.path;
    // Runs the validator on the written file by its absolute path.
    auto checked = netcore::run_command({"/usr/bin/desktop-file-validate", {entry().string()}});
    EXPECT_TRUE(checked) << c.path << "\n"
                         << read(entry()) << "\n"
                         << (checked ? "" : netcore::error_message(checked.error()));
    if (checked) {
      // Empty output means no errors, warnings or hints.
      EXPECT_EQ(*checked, "") << c.path;  // not even a hint
    }
  }
}

}  // namespace
}  // namespace shell
