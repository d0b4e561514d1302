#include "shell/gtk/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "netcore/data_file.hpp"
#include "netcore/testing/fake_tool.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;

// GLib's reader of desktop entries (what GNOME's session starts the entry
// with) runs the program with exactly the path and arguments it was given,
// however odd the folder names on the way. (A '%' in the path is written as
// the convention asks, "%%", but GLib looks for the program before it undoes
// that, and so skips such an entry; other readers start it.)
TEST(AutostartEntry, TheDesktopStartsExactlyThisExecutable) {
  netcore::testing::TempDir temp;
  const fs::path out = temp.path() / "argv";
  for (const std::string folder :
       {"plain", "my apps", "it's", "say \"hi\"", "back\\slash", "$HOME", "`id`",
        "~me;a&b|c<d>e*f?g#h(i)", "tab\there", "line\nbreak", "josé"}) {
    SCOPED_TRACE(folder);
    const fs::path program = temp.path() / folder / "brivola";
    fs::create_directories(program.parent_path());
    ASSERT_TRUE(netcore::replace_file(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >'" +
                                                   out.string() + ".tmp'\nmv '" + out.string() +
                                                   ".tmp' '" + out.string() + "'\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    auto text = autostart_entry_text({"Brivola", "", {program.string(), "--minimized"}});
    ASSERT_TRUE(text);
    const fs::path entry = temp.path() / "brivola.desktop";
    ASSERT_TRUE(netcore::replace_file(entry, *text));

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << *text;
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    ASSERT_TRUE(launched) << (error != nullptr ? error->message : "");

    std::optional<std::string> argv;
    for (int i = 0; i < 200 && !argv; ++i) {
      if (auto read = netcore::read_regular_file(out)) {
        argv = *read;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
    ASSERT_TRUE(argv) << "the program did not start";
    EXPECT_EQ(*argv, program.string() + "\n--minimized\n");
    fs::remove(out);
  }
}

TEST(AutostartConfig, NamesTheEntryAfterTheApplication) {
  const ui::Context context{ui::app_configuration(), ui::package_identity(), {}, {}, {}};
  auto config =
      autostart_config(AutostartPlugin{{"--minimized"}}, context, std::string("/usr/bin/brivola"));
  EXPECT_EQ(config.file_name, "com.quendaro.brivola.desktop");
  EXPECT_EQ(config.entry.name, "Brivola");
  EXPECT_EQ(config.entry.command, (std::vector<std::string>{"/usr/bin/brivola", "--minimized"}));
  ASSERT_TRUE(config.dir);
  EXPECT_EQ(config.dir->filename(), "autostart");

  auto unknown = autostart_config(AutostartPlugin{{"--minimized"}}, context,
                                  shell_error("the path of the running executable is unknown"));
  EXPECT_EQ(unknown.executable_error, "the path of the running executable is unknown");
}

}  // namespace
}  // namespace shell::gtk
