// The page files built into the executable, stored Brotli-compressed, with the
// hash of their script; and the resolver that serves them to the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

// One file as stored: its absolute path ("/" first) and its Brotli stream.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

// The script sources a page may load: the "'sha256-…'" texts allowed for every
// page, and each HTML page's own (keyed by its path).
struct ScriptHashList {
  std::vector<std::string> global;
  std::map<std::string, std::vector<std::string>, std::less<>> pages;
};

// A fixed map from path to compressed bytes. The bytes are not copied: they must
// outlive the table (the embedded ones live as long as the program).
class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(std::span<const EmbeddedAsset> assets, ScriptHashList hashes);

  // The decompressed file at exactly `path`, decompressed anew on every call;
  // nothing when no entry has that path or its stream is damaged.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  bool contains(std::string_view path) const;
  // The paths of all entries, sorted.
  std::vector<std::string> paths() const;
  // The hashes allowed for the HTML page at `path`: the global list, then the page's own.
  std::vector<std::string> script_hashes(std::string_view path) const;
  const ScriptHashList& script_hash_list() const { return hashes_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::span<const std::uint8_t>, Hash, std::equal_to<>> entries_;
  ScriptHashList hashes_;
};

// The page files of this build (generated from ui/web/dist when the program is built).
AssetTable embedded_assets();

// What the window receives for one request.
struct PageResponse {
  std::string path;  // the asset that was served ("/index.html")
  std::vector<std::uint8_t> body;
  std::string mime_type;
  // Set for HTML: `policy` with the page's script hashes allowed as script sources.
  std::optional<std::string> content_security_policy;
};

// Serves a request path (the URL's path, no query): the path itself, then with
// ".html", then with "/index.html", then "index.html"; "" and "/" mean
// "index.html". Nothing only when even "/index.html" is absent.
std::optional<PageResponse> resolve_page(const AssetTable& assets, std::string_view policy,
                                         std::string_view request_path);

// The MIME type served for a path, by its extension.
std::string mime_type_for(std::string_view path);

// `policy` with `hashes` added to its script-src directive (created as
// "script-src 'self'" when the policy has none).
std::string policy_with_script_hashes(std::string_view policy, std::span<const std::string> hashes);

}  // namespace ui
