/*
 * Checks `extension_pattern` against GTK's own filter matching. `shows` builds a filter from one
 * pattern and asks it about a display name only, which is all a pattern filter reads. Names ending
 * in the extension in any letter case match. A trailing suffix, a missing dot or another extension
 * do not match, and "*" matches anything.
 */
#include "shell/gtk/dialogs.hpp"

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

bool shows(const char* pattern, const char* name) {
  GtkFileFilter* filter = gtk_file_filter_new();
  // Takes the floating reference so the unref below frees the filter.
  g_object_ref_sink(filter);
  gtk_file_filter_add_pattern(filter, pattern);
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  const bool shown = gtk_file_filter_filter(filter, &info);
  g_object_unref(filter);
  return shown;
}

// The toolkit's own matching decides what the dialog lists.
TEST(FileFilter, AnExtensionShowsItsFilesInAnyLetterCase) {
  const std::string brivola = extension_pattern("brivola");
  for (const char* name : {"perfiles.brivola", "Perfiles.BRIVOLA", "a.b.Brivola", ".brivola"}) {
    EXPECT_TRUE(shows(brivola.c_str(), name)) << name;
  }
  for (const char* name : {"perfiles.brivola.bak", "perfilesbrivola", "perfiles.json"}) {
    EXPECT_FALSE(shows(brivola.c_str(), name)) << name;
  }
  const std::string tar = extension_pattern("tar.gz");
  EXPECT_TRUE(shows(tar.c_str(), "x.TAR.gz"));
  EXPECT_FALSE(shows(tar.c_str(), "x.tarXgz"));
  EXPECT_TRUE(shows(extension_pattern("*").c_str(), "anything"));
}

}  // namespace
}  // namespace shell::gtk
