/*
 * Runs the page's file dialogs on the GTK main thread. `save` and `open` pack their options into a
 * Request. `show` runs it at once when already on the main thread, and posts it there otherwise.
 * Each run builds a native chooser that is modal to the labelled window, limited to local files,
 * and has filters that ignore letter case; saves also get overwrite confirmation and a proposed
 * folder and name. The callback travels in a heap Pending tied to the "response" signal.
 * `on_response` moves the callback out, reads the paths on accept, posts the dialog's release and
 * then answers.
 */
#include "shell/gtk/dialogs.hpp"

#include <cctype>
#include <filesystem>

#include "shell/gtk/main_thread.hpp"

namespace shell::gtk {

// Everything one dialog needs, carried by value into the main-thread task; `default_path` is read
// only for saves.
struct GtkDialogService::Request {
  std::string window_label;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  bool multiple = false;
  std::string default_path;
  std::vector<FileFilter> filters;
  DialogDone done;
};

namespace {

// Owned by the "response" signal connection: `free_pending` deletes it when that connection goes,
// so `on_response` only moves `done` out and never frees it.
struct Pending {
  DialogDone done;
};

void free_pending(gpointer data, GClosure*) {
  delete static_cast<Pending*>(data);
}

// Copies each name GTK returns and frees it. An accepted dialog that yields no local path becomes
// an error rather than an empty choice.
Result<DialogChoice> chosen(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(files);
  // A file the desktop reaches only by address (a remote share) has no path.
  if (paths.empty()) return shell_error("the chosen file is not on this computer");
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  DialogDone done = std::move(static_cast<Pending*>(data)->done);
  // Any answer but accept, such as cancel or closing the window, yields an empty choice and not an
  // error.
  Result<DialogChoice> choice = DialogChoice{};
  if (response == GTK_RESPONSE_ACCEPT) choice = chosen(GTK_FILE_CHOOSER(dialog));
  // The reference taken when the dialog was made. Let go once the event that
  // answered the dialog (a key press, say) has been handled to its end: going
  // now would destroy the dialog's widgets under the rest of that handling.
  post_to_main([dialog] { g_object_unref(dialog); });
  // `done` may be empty. The callback runs before the posted release of the dialog, which waits
  // for the main loop.
  if (done) done(std::move(choice));
}

// Makes one toolkit filter per FileFilter, in order, each matching any of its extensions; the
// chooser takes the new floating filter.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) {
      gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Splits the default into a starting folder and a proposed name. "report.csv" alone sets only the
// name, "/tmp/" sets only the folder "/tmp", and "" sets neither.
void propose(GtkFileChooser* chooser, const std::string& default_path) {
  const std::filesystem::path path(default_path);
  if (path.has_parent_path())
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

}  // namespace

// Each letter becomes a bracket pair of its two cases and every other byte is copied as it is, so
// "Tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". A lone "*" is the only input that skips the "*."
// prefix.
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    // The cast keeps bytes above 127 from reaching isalpha and tolower as negative values.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) == 0) {
      pattern += c;
      continue;
    }
    pattern += '[';
    pattern += static_cast<char>(std::tolower(u));
    pattern += static_cast<char>(std::toupper(u));
    pattern += ']';
  }
  return pattern;
}

GtkDialogService::GtkDialogService(std::function<GtkWindow*(std::string_view label)> window_of)
    : window_of_(std::move(window_of)) {}

void GtkDialogService::save(std::string_view window_label, SaveDialogOptions options,
                            DialogDone done) {
  show(Request{std::string(window_label), GTK_FILE_CHOOSER_ACTION_SAVE, false,
               std::move(options.default_path), std::move(options.filters), std::move(done)});
}

void GtkDialogService::open(std::string_view window_label, OpenDialogOptions options,
                            DialogDone done) {
  show(Request{std::string(window_label),
               GTK_FILE_CHOOSER_ACTION_OPEN,
               options.multiple,
               {},
               std::move(options.filters),
               std::move(done)});
}

void GtkDialogService::show(Request request) {
  // The task owns the request by value so it can be posted from another thread; it is mutable
  // because `done` is moved out of it.
  auto run = [this, request = std::move(request)]() mutable {
    // Checked when the task runs rather than when it is queued, so a `stop` between the two still
    // fails the dialog.
    if (!started_) return request.done(shell_error("the dialog plugin is not installed"));
    // `window_of_` is called here, on the main thread, as its contract requires.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        nullptr, window_of_(request.window_label), request.action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    // Only saves confirm overwriting and propose a folder and name; `open` never reads
    // `default_path`.
    if (request.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      propose(chooser, request.default_path);
    }
    add_filters(chooser, request.filters);
    // The native dialog's own reference from `_new` is kept until `on_response` releases it; the
    // connection owns the Pending and frees it through `free_pending`.
    g_signal_connect_data(native, "response", G_CALLBACK(on_response),
                          new Pending{std::move(request.done)}, &free_pending, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  };
  // On the main thread the dialog is shown at once; from any other thread the task is posted.
  if (is_main_thread()) return run();
  post_to_main(std::move(run));
}

}  // namespace shell::gtk
