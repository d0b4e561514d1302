/*
 * Tests the backup, settings and autostart commands end to end through the page's call path on the
 * fake shell. The backup cases cover an export and import that merges by id, a password length
 * counted in characters, a failed export that leaves the old backup whole, and writing through
 * links, pipes and devices. They also check that import refuses files that are not regular, and
 * that the password is wiped from the call's arguments. Each test starts from the fixture's
 * private home.
 */
#include "app/backup_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <fstream>

#include "app/backend_fixture.hpp"
#include "app/dispatch.hpp"
#include "app/hotkeys.hpp"
#include "netcore/data_file.hpp"
#include "netcore/export_file.hpp"
#include "netcore/json/value.hpp"
#include "netcore/testing/file_size_limit.hpp"

namespace app {
namespace {

using netcore::json::Object;
using netcore::json::Value;
using testing::kIdA;
using testing::kIdB;
using testing::kIdC;

class BackupTest : public testing::BackendTest {
 protected:
  // The backup sits in home beside the data folder, so counting the entries of home also counts
  // it.
  std::string backup() const { return (home_.path() / "copia.brivola").string(); }
};

TEST_F(BackupTest, ExportThenImportMergesByIdAndRefreshesShortcutsAndTray) {
  auto a = profile("A", kIdA);
  a.hotkey = "Shift+F5";
  save({a, profile("B", kIdB)});
  auto& app = start();
  ASSERT_EQ(call("export_profiles", {{"path", backup()}, {"password", "contraseña"}}).body, "null");

  // C is new and "A viejo" shares A's id, so the import must replace it in place and append B.
  save({profile("C", kIdC), profile("A viejo", kIdA)});
  (void)register_hotkeys(app);
  // The stored "A viejo" has no hotkey, so the shortcuts start empty before the import.
  EXPECT_TRUE(app.fake_shortcuts().registered().empty());
  auto reply = call("import_profiles", {{"path", backup()}, {"password", "contraseña"}});
  ASSERT_TRUE(reply.ok) << reply.body;
  // The stored order wins: C stays first, A takes the old A's slot with the backup's name, and B,
  // new to the list, goes last.
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(reply.body, netcore::write_profile_list(netcore::load_profiles(data_dir()).value()));
  // Only A has a hotkey, so the refresh after the merge registers exactly one shortcut.
  EXPECT_EQ(app.fake_shortcuts().registered().size(), 1u);
  EXPECT_EQ(app.fake_tray().icon("main")->menu().items[3].text, "A  ·  DHCP");

  // A password one letter off gets the same text as a damaged file; the two cases are not told
  // apart.
  reply = call("import_profiles", {{"path", backup()}, {"password", "contraseñb"}});
  EXPECT_EQ(reply.body, "contraseña incorrecta o archivo dañado");
}

TEST_F(BackupTest, ExportChecksTheLoadBeforeThePasswordAndCountsCharacters) {
  save({profile("A", kIdA)});
  start();
  // Seven "ñ" are fourteen bytes but seven characters, so the eight-character minimum refuses
  // them.
  auto reply = call("export_profiles", {{"path", backup()}, {"password", "ñññññññ"}});
  EXPECT_EQ(reply.body, "configuración inválida: la contraseña debe tener al menos 8 caracteres");
  // A refused password leaves no file behind at the chosen path.
  EXPECT_FALSE(std::filesystem::exists(backup()));
  EXPECT_EQ(call("export_profiles", {{"path", backup()}, {"password", "ññññññññ"}}).body, "null");

  // With an unparsable profile file, the load error comes back even though the password is also
  // too short, which shows the load is checked first.
  write_file("profiles.json", "[");
  reply = call("export_profiles", {{"path", backup()}, {"password", "corta"}});
  EXPECT_EQ(reply.body, "EOF while parsing a list at line 1 column 1");
}

TEST_F(BackupTest, AnExportThatFailsPartWayLeavesTheOldBackupWhole) {
  std::vector<netcore::Profile> many;
  // Two hundred profiles make the sealed backup larger than the 4096-byte limit set below.
  for (int i = 0; i < 200; ++i) {
    many.push_back(profile("Perfil " + std::to_string(i),
                           fmt::format("{:08x}-0000-4000-8000-000000000000", i)));
  }
  save(many);
  auto& app = start();
  std::ofstream(backup()) << "la copia de ayer";
  auto written = [&] {
    // Writes past 4096 bytes fail with EFBIG while this scope lasts; the limit ends when the
    // lambda returns.
    netcore::testing::FileSizeLimit full_disk(4096);
    return export_profiles_job(app, backup(), netcore::Secret("contraseña larga"));
  }();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  std::ifstream in(backup());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "la copia de ayer");
  // Home holds only .local and the old backup, so no partial file of the failed export was left
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.path()), {}), 2);
}

// The chosen path is where the user wants the backup: a link stays a link and
// the file it leads to gets the backup with its mode kept; a device or a pipe
// is written in place and stays what it was.
TEST_F(BackupTest, ExportGoesWhereThePathLeadsAndKeepsWhatIsThere) {
  save({profile("A", kIdA)});
  start();
  const auto home = home_.path();
  auto export_to = [&](const std::filesystem::path& path) {
    return call("export_profiles", {{"path", path.string()}, {"password", "contraseña"}});
  };
  auto holds_backup = [](const std::filesystem::path& path) {
    auto text = netcore::read_regular_file(path);
    return text && netcore::open_profiles(*text, "contraseña").has_value();
  };
  using std::filesystem::perms;

  std::filesystem::create_directory(home / "sync");
  std::ofstream(home / "privada.brivola") << "vieja";
  // An owner-only mode on a plain target must survive the export.
  std::filesystem::permissions(home / "privada.brivola", perms::owner_read | perms::owner_write);
  std::ofstream(home / "sync/copia.brivola") << "vieja";
  std::filesystem::permissions(home / "sync/copia.brivola",
                               perms::owner_read | perms::owner_write | perms::group_read);
  // The link is relative to home, so the export must follow it to sync/copia.brivola.
  std::filesystem::create_symlink("sync/copia.brivola", home / "enlace.brivola");
  const struct {
    const char* chosen;
    const char* written;
    perms mode;
  } files[] = {
      {"privada.brivola", "privada.brivola", perms::owner_read | perms::owner_write},
      {"enlace.brivola", "sync/copia.brivola",
       perms::owner_read | perms::owner_write | perms::group_read},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.chosen);
    ASSERT_EQ(export_to(home / f.chosen).body, "null");
    EXPECT_TRUE(holds_backup(home / f.written));
    EXPECT_EQ(std::filesystem::status(home / f.written).permissions(), f.mode);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(home / "enlace.brivola"));
  // Sync holds only the link's target; no temporary file stays beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "sync"), {}), 1);

  // An empty path fails with ENOENT, like any path that does not exist.
  EXPECT_EQ(export_to("").body, "No such file or directory (os error 2)");

  // A pipe nobody reads is not waited for.
  ASSERT_EQ(::mkfifo((home / "tubo").c_str(), 0600), 0);
  // ENXIO is what a non-blocking open for writing gives on a FIFO that has no reader, so the
  // export returns at once.
  EXPECT_EQ(export_to(home / "tubo").body, "No such device or address (os error 6)");
  EXPECT_TRUE(std::filesystem::is_fifo(home / "tubo"));

  // A private device with the numbers of /dev/full (only root may make one).
  const auto full = home / "full";
  // mknod of a character device needs root; other runs skip the rest of the test.
  if (::mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "making a device needs root";
  }
  // Every write to this device fails with ENOSPC, and the error reaches the page unchanged.
  EXPECT_EQ(export_to(full).body, "No space left on device (os error 28)");
  struct stat node {};
  ASSERT_EQ(::lstat(full.c_str(), &node), 0);
  EXPECT_TRUE(S_ISCHR(node.st_mode));
  // The node is still the same character device, so the export wrote in place instead of replacing
  // it.
  EXPECT_EQ(node.st_rdev, makedev(1, 7));
}

TEST_F(BackupTest, ImportOfWhatIsNoBackupNeverHangsAndChangesNothing) {
  save({profile("A", kIdA)});
  start();
  const auto fifo = home_.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO is refused before any read, so the import cannot block waiting for a writer.
  EXPECT_EQ(call("import_profiles", {{"path", fifo.string()}, {"password", "x"}}).body,
            "not a regular file");
  // A device that reads without end is refused the same way.
  EXPECT_EQ(call("import_profiles", {{"path", "/dev/zero"}, {"password", "x"}}).body,
            "not a regular file");
  std::ofstream(backup()) << "";
  // An empty file fails at opening, with the same text as a wrong password.
  EXPECT_EQ(call("import_profiles", {{"path", backup()}, {"password", "x"}}).body,
            "contraseña incorrecta o archivo dañado");
  // A missing password is refused by the argument reader, which names the key and the command.
  EXPECT_TRUE(call("import_profiles", {{"path", backup()}})
                  .body.starts_with("invalid args `password` for command `import_profiles`"));
  EXPECT_EQ(stored_names(), std::vector<std::string>{"A"});
}

TEST_F(BackupTest, ThePasswordDoesNotStayAmongTheCallsArguments) {
  auto& app = start();
  shell::Invoke invoke{"export_profiles",
                       Value(Object{{"password", "contraseña secreta"}, {"path", backup()}}),
                       "main", shell::Responder([](shell::Reply) {})};
  // The handler runs on this Invoke itself, so its arguments can be read after the job ends.
  ASSERT_TRUE(invoke_handler(invoke, app));
  wait_for_jobs();
  // The password's string in the arguments is empty once the handler has taken it.
  EXPECT_EQ(invoke.args.find("password")->as_string(), "");
}

class SettingsCommandsTest : public BackupTest {};

TEST_F(SettingsCommandsTest, StoresWhatItIsGivenAndRefreshesTheTray) {
  save({profile("A", kIdA)});
  auto& app = start();
  // The unknown key "extra" is accepted but not stored, so the loaded settings equal those with
  // only the active profile set.
  EXPECT_EQ(
      call("set_settings", {{"settings", Object{{"activeProfile", kIdA}, {"extra", 1.5}}}}).body,
      "null");
  netcore::Settings expected;
  expected.active_profile = netcore::Uuid::parse(kIdA).value();
  EXPECT_EQ(netcore::load_settings(data_dir()).value(), expected);
  // After the save, the tray checks the active profile's entry and names it in the tooltip.
  EXPECT_TRUE(app.fake_tray().icon("main")->menu().items[2].checked);
  EXPECT_EQ(app.fake_tray().icon("main")->tooltip(), "Brivola · A");

  // An empty object stores the default settings.
  EXPECT_EQ(call("set_settings", {{"settings", Object{}}}).body, "null");
  EXPECT_EQ(netcore::load_settings(data_dir()).value(), netcore::Settings{});

  // Null is refused for autoswitch, and the refusal uses the shell's invalid-arguments text.
  auto refused = call("set_settings", {{"settings", Object{{"autoswitch", nullptr}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.body.starts_with("invalid args `settings` for command `set_settings`: "))
      << refused.body;
}

TEST_F(SettingsCommandsTest, StartAtLoginIsAskedAndSwitched) {
  auto& app = start();
  EXPECT_EQ(call("get_autostart", {}).body, "false");
  // Turning autostart off when it is already off still succeeds and echoes false.
  EXPECT_EQ(call("set_autostart", {{"on", false}}).body, "false");
  EXPECT_EQ(call("set_autostart", {{"on", true}}).body, "true");
  EXPECT_EQ(call("get_autostart", {}).body, "true");
  EXPECT_TRUE(call("set_autostart", {{"on", "yes"}}).body.starts_with("invalid args `on`"));
  // Once the fake autostart fails, enabling, disabling and asking all answer with its text.
  app.fake_autostart().fail("no autostart folder");
  EXPECT_EQ(call("set_autostart", {{"on", false}}).body, "no autostart folder");
  EXPECT_EQ(call("get_autostart", {}).body, "no autostart folder");
}

}  // namespace
}  // namespace app
