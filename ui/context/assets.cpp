/*
 * Serves the page files kept Brotli-compressed in the executable. AssetTable maps each path to its
 * compressed bytes and decompresses on every get; resolve_page turns a request path into a
 * response by trying candidate paths in order. For HTML it also builds a Content-Security-Policy
 * by adding the page's allowed script hashes to the policy's script-src directive, or appending
 * such a directive. The MIME type comes from the extension alone, with a fallback for unknown
 * ones.
 */
#include "ui/context/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace ui {
namespace {

// Lets unique_ptr free the decoder state on every return path of decompress.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Gives the decoder all input at once and drains output through a 16 KiB chunk, appending after
// each call. Nothing is returned when the decoder cannot be created, the stream is damaged, or it
// ends before the decoder reports success.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  // The compressed size is only a first guess; the inserts grow the vector as needed.
  out.reserve(stream.size());
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  std::array<std::uint8_t, 16384> chunk{};
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                                &next_out, nullptr);
    // Whatever this call produced is kept before the result is judged; on failure the partial
    // output is dropped by the nullopt return.
    out.insert(out.end(), chunk.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // The chunk filled up; looping with an empty chunk resumes where the decoder stopped.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or a stream cut short.
    return std::nullopt;
  }
}

// Takes the text after the last dot of the last path part: "/a.b/c" has none, "/x.tar.gz" gives
// "gz", a name ending in a dot gives "". Comparisons made with it are case-sensitive.
std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

bool is_html(std::string_view path) {
  auto ext = extension_of(path);
  return ext == "html" || ext == "htm";
}

}  // namespace

// A path listed twice keeps its first stream, since emplace does not replace.
AssetTable::AssetTable(std::span<const EmbeddedAsset> assets, ScriptHashList hashes)
    : hashes_(std::move(hashes)) {
  entries_.reserve(assets.size());
  for (const auto& asset : assets) entries_.emplace(std::string(asset.path), asset.brotli);
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  // The transparent Hash and equal_to let find take the string_view without building a
  // std::string.
  auto entry = entries_.find(path);
  if (entry == entries_.end()) return std::nullopt;
  return decompress(entry->second);
}

bool AssetTable::contains(std::string_view path) const {
  return entries_.contains(path);
}

std::vector<std::string> AssetTable::paths() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [path, stream] : entries_) out.push_back(path);
  // The hash map's order is unspecified; sorting makes the list the same on every call.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> AssetTable::script_hashes(std::string_view path) const {
  // A copy of the global list comes first so the page's own hashes follow it; a path with no entry
  // of its own gets the global list alone.
  std::vector<std::string> out = hashes_.global;
  auto page = hashes_.pages.find(path);
  if (page != hashes_.pages.end()) out.insert(out.end(), page->second.begin(), page->second.end());
  return out;
}

std::string mime_type_for(std::string_view path) {
  struct Type {
    std::string_view ext;
    std::string_view mime;
  };
  static constexpr std::array<Type, 16> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
  }};
  auto ext = extension_of(path);
  for (const auto& type : kTypes) {
    // Exact match, so "PAGE.HTML" falls back to application/octet-stream.
    if (type.ext == ext) return std::string(type.mime);
  }
  return "application/octet-stream";
}

// Example: "default-src 'self'; script-src 'self'" with hashes {H} matches the second directive;
// tail marks its last non-blank, so H goes right after "'self'", giving "default-src 'self';
// script-src 'self' H". Anything after the directive stays in place.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hashes) {
  std::string sources;
  for (const auto& hash : hashes) sources += " " + hash;

  // Find a directive named script-src among the ";"-separated ones.
  std::size_t start = 0;
  // <= also visits the empty part after a trailing ";"; end + 1 then passes size() and ends the
  // loop.
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto directive = policy.substr(start, end - start);
    auto lead = directive.find_first_not_of(' ');
    if (lead != std::string_view::npos) {
      auto body = directive.substr(lead);
      // Requiring the bare name or the name and a blank keeps script-src-elem and script-src-attr
      // from matching.
      if (body == "script-src" || body.starts_with("script-src ")) {
        auto tail = directive.find_last_not_of(' ');
        std::string out(policy.substr(0, start + tail + 1));
        out += sources;
        out += policy.substr(start + tail + 1);
        return out;
      }
    }
    start = end + 1;
  }
  // No script-src found: trailing blanks and semicolons are trimmed so the new directive joins
  // with one "; ", and an empty policy becomes "script-src 'self'" plus the hashes.
  std::string out(policy);
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  if (!out.empty()) out += "; ";
  out += "script-src 'self'" + sources;
  return out;
}

std::optional<PageResponse> resolve_page(const AssetTable& assets, std::string_view policy,
                                         std::string_view request_path) {
  std::string path(request_path);
  // One leading slash is dropped so suffixes attach to a relative path; for "/docs" the keys tried
  // are "/docs", "/docs.html", "/docs/index.html", then "/index.html".
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                              "index.html"};
  for (const auto& candidate : candidates) {
    std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    auto body = assets.get(key);
    // A damaged stream is skipped like a missing one and the next candidate is tried.
    if (!body) continue;
    PageResponse response{.path = key,
                          .body = std::move(*body),
                          .mime_type = mime_type_for(key),
                          .content_security_policy = std::nullopt};
    // Only HTML gets a policy; other files go out with none.
    if (is_html(key)) {
      auto hashes = assets.script_hashes(key);
      response.content_security_policy = policy_with_script_hashes(policy, hashes);
    }
    return response;
  }
  return std::nullopt;
}

}  // namespace ui
