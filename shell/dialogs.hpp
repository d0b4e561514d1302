// The file dialogs the page opens through the bridge ("plugin:dialog|save" and
// "plugin:dialog|open"; the argument and reply forms are in bridge.hpp): the
// service each shell implements, and the reading of the page's arguments and
// the writing of its replies, free of any toolkit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/json/value.hpp"
#include "shell/error.hpp"

namespace shell {

// A choice of the dialog's file-type list: its name and the extensions it
// shows ("brivola" shows *.brivola in any letter case; "*" shows every file).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

struct SaveDialogOptions {
  // The proposed file name; with a folder in front, the dialog opens there.
  std::string default_path;
  std::vector<FileFilter> filters;
  bool operator==(const SaveDialogOptions&) const = default;
};

struct OpenDialogOptions {
  bool multiple = false;
  std::vector<FileFilter> filters;
  bool operator==(const OpenDialogOptions&) const = default;
};

// The chosen paths (one, unless several may be chosen), or none when the user
// cancelled.
using DialogChoice = std::optional<std::vector<std::string>>;
using DialogDone = std::function<void(Result<DialogChoice> choice)>;

// Dialogs run modal to their window without blocking the event loop: a call
// returns at once and `done` runs once, on the main thread, when the dialog
// closes (at once when it cannot be shown).
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void save(std::string_view window_label, SaveDialogOptions options, DialogDone done) = 0;
  virtual void open(std::string_view window_label, OpenDialogOptions options, DialogDone done) = 0;
};

// The page's arguments; an error is the shell's invalid-arguments text.
std::expected<SaveDialogOptions, std::string> read_save_dialog_args(
    const netcore::json::Value& args);
std::expected<OpenDialogOptions, std::string> read_open_dialog_args(
    const netcore::json::Value& args);

// The reply's JSON text: null when cancelled, else the path, or the list of
// paths when `multiple`. A path that is not UTF-8 cannot travel as JSON text
// and is an error.
std::expected<std::string, std::string> dialog_reply_json(const DialogChoice& choice,
                                                          bool multiple);

}  // namespace shell
