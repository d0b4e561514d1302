/*
 * Checks the page's arguments for the file dialogs and turns the user's choice into the reply's
 * JSON text. The bridge calls read_save_dialog_args or read_open_dialog_args before opening a
 * dialog, so bad arguments refuse the call with no dialog shown. It calls dialog_reply_json when
 * the dialog closes. Both readers treat a null member like an absent one and share read_filters.
 */
#include "shell/dialogs.hpp"

#include "netcore/json/writer.hpp"
#include "netcore/text.hpp"
#include "shell/invoke.hpp"

namespace shell {
namespace {

using netcore::json::Value;

constexpr std::string_view kSave = "plugin:dialog|save";
constexpr std::string_view kOpen = "plugin:dialog|open";

// A present member that is not null.
const Value* member(const Value& args, std::string_view key) {
  const Value* value = args.find(key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// An extension is matched as the end of a file name: no folder separator, no
// wildcard of its own, only "*" alone for every file.
bool is_extension(const Value& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.as_string();
  if (text == "*") return true;
  // The explicit length keeps the NUL byte in the set, because the literal would otherwise end
  // before it. For example, "brivola" passes, while "", "a/b" and "b*" fail.
  return !text.empty() && text.find_first_of(std::string_view("/*?[]\\\0", 7)) == std::string::npos;
}

std::expected<std::vector<FileFilter>, std::string> read_filters(std::string_view command,
                                                                 const Value& args) {
  std::vector<FileFilter> filters;
  const Value* list = member(args, "filters");
  // No filters, or null filters, means an empty list, which lets every file through.
  if (list == nullptr) return filters;
  const auto refuse = [&] {
    return std::unexpected(invalid_args_text(
        command, "filters", "expected a list of {name, extensions} with at least one extension"));
  };
  if (!list->is_array()) return refuse();
  for (const Value& item : list->as_array()) {
    const Value* name = item.find("name");
    const Value* extensions = item.find("extensions");
    // One malformed filter or extension refuses the whole list. A name only has to be a string.
    if (name == nullptr || !name->is_string() || extensions == nullptr || !extensions->is_array() ||
        extensions->as_array().empty()) {
      return refuse();
    }
    FileFilter filter{name->as_string(), {}};
    for (const Value& extension : extensions->as_array()) {
      if (!is_extension(extension)) return refuse();
      filter.extensions.push_back(extension.as_string());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

bool is_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // The loop relies on next_code_point moving pos past each valid code point; it stops with
    // false at the first invalid sequence.
    if (!netcore::next_code_point(text, pos)) return false;
  }
  return true;
}

}  // namespace

std::expected<SaveDialogOptions, std::string> read_save_dialog_args(const Value& args) {
  SaveDialogOptions options;
  if (const Value* path = member(args, "defaultPath")) {
    // A path holding a NUL byte is refused along with non-strings. defaultPath is checked before
    // the filters, so its error is the one reported.
    if (!path->is_string() || path->as_string().find('\0') != std::string::npos) {
      return std::unexpected(invalid_args_text(kSave, "defaultPath", "expected a path"));
    }
    options.default_path = path->as_string();
  }
  auto filters = read_filters(kSave, args);
  if (!filters) return std::unexpected(filters.error());
  options.filters = std::move(*filters);
  return options;
}

std::expected<OpenDialogOptions, std::string> read_open_dialog_args(const Value& args) {
  OpenDialogOptions options;
  if (const Value* multiple = member(args, "multiple")) {
    if (!multiple->is_bool()) {
      return std::unexpected(invalid_args_text(kOpen, "multiple", "expected a boolean"));
    }
    options.multiple = multiple->as_bool();
  }
  auto filters = read_filters(kOpen, args);
  if (!filters) return std::unexpected(filters.error());
  options.filters = std::move(*filters);
  return options;
}

std::expected<std::string, std::string> dialog_reply_json(const DialogChoice& choice,
                                                          bool multiple) {
  // No choice, or an empty one, means cancelled and gives JSON null rather than an error.
  if (!choice || choice->empty()) return std::string("null");
  // Every path is checked before anything is written, so one bad path anywhere rejects the whole
  // reply.
  for (const auto& path : *choice) {
    if (!is_utf8(path)) return std::unexpected(std::string("the chosen path is not valid UTF-8"));
  }
  netcore::json::Writer out;
  if (!multiple) {
    // Only the first path is sent when one file was asked for. For example, {"/a.brivola"} gives
    // "/a.brivola", and with multiple {"/a","/b"} gives ["/a","/b"].
    out.string(choice->front());
    return out.take();
  }
  out.begin_array();
  for (const auto& path : *choice) out.string(path);
  out.end_array();
  return out.take();
}

}  // namespace shell
