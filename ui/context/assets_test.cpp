/*
 * Tests the embedded asset table and the page resolver built on it. A fixture compresses small
 * texts with Brotli into an AssetTable, so that reads, path listing, the resolver's fallback order
 * and the policy given to HTML responses can be checked against known contents. Free-standing
 * tests cover policy_with_script_hashes and mime_type_for on their own. A second fixture loads the
 * table made for this build, compares each file with the built output on disk, and recomputes the
 * SHA-256 script hashes with libsodium to check the start page's policy.
 */
#include "ui/context/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/context/config.hpp"

namespace ui {
namespace {

// Gives text the same byte-vector form that AssetTable::get returns, so expected values compare
// directly.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Compresses the text as one Brotli stream, the form the table is built from; a failed compression
// is recorded as a test failure, not thrown.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // `size` goes in as the buffer's capacity and comes back as the number of bytes written, which
  // the resize below keeps.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small page of our own with every shape the resolver distinguishes.
class SmallTable : public ::testing::Test {
 protected:
  // Paths and streams are kept in two parallel vectors, so the i-th path names the i-th stream.
  void add(std::string_view path, std::string_view text) {
    streams_.push_back(brotli(text));
    paths_.emplace_back(path);
  }
  AssetTable table(bool with_index = true) {
    // The sample set is added only on the first call, and later calls build a table from the same
    // streams; with_index false leaves out the start page /index.html.
    if (streams_.empty()) {
      if (with_index) add("/index.html", "<p>start</p>");
      add("/about.html", "<p>about</p>");
      add("/docs/index.html", "<p>docs</p>");
      // This name is also a directory that holds an index.html, which shows that an exact path
      // beats its index.
      add("/docs", "a file named docs");
      add("/guide/index.html", "<p>guide</p>");
      add("/app.js", "console.log(1)");
      add("/style.css", "p{}");
      add("/damaged.js", "");
      // The empty stream of /damaged.js is replaced by bytes the tests expect the table to fail to
      // decode, so this path reads as absent.
      streams_.back() = {0xff, 0xff, 0xff};
    }
    std::vector<EmbeddedAsset> assets;
    for (std::size_t i = 0; i < paths_.size(); ++i) assets.push_back({paths_[i], streams_[i]});
    // One global hash and one hash for /about.html only; the policy test shows that the about page
    // gets both lists and the start page gets only the global one.
    ScriptHashList hashes{.global = {"'sha256-AAA='"}, .pages = {{"/about.html", {"'sha256-B='"}}}};
    return AssetTable(assets, hashes);
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> streams_;
};

TEST_F(SmallTable, ReadsExactPathsOnly) {
  auto assets = table();
  EXPECT_EQ(assets.get("/app.js"), bytes("console.log(1)"));
  EXPECT_EQ(assets.get("/docs"), bytes("a file named docs"));
  // Lookup is exact and byte for byte: no slash is added, case is not folded, a trailing slash is
  // not stripped, and an entry that cannot be decoded counts as missing.
  for (auto absent : {"app.js", "/APP.JS", "/app.js/", "/app", "", "/", "/damaged.js"}) {
    EXPECT_EQ(assets.get(absent), std::nullopt) << absent;
  }
  // Every read is a fresh, whole copy.
  auto first = assets.get("/style.css");
  auto second = assets.get("/style.css");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Distinct buffers show that each get decompresses into a new vector instead of handing out
  // shared storage.
  EXPECT_NE(first->data(), second->data());
}

TEST_F(SmallTable, ListsEveryPath) {
  // Paths come back in byte order: "/app.js" follows "/about.html" because 'p' comes after 'b',
  // and "/docs" precedes "/docs/index.html" because a prefix sorts first.
  EXPECT_EQ(table().paths(),
            (std::vector<std::string>{"/about.html", "/app.js", "/damaged.js", "/docs",
                                      "/docs/index.html", "/guide/index.html", "/index.html",
                                      "/style.css"}));
}

TEST_F(SmallTable, ResolverTriesThePathThenHtmlThenIndexThenTheStartPage) {
  struct Case {
    const char* request;
    const char* served;
  };
  // The cases expect "app.js" and "//app.js" to be served as "/app.js". The resolver then tries
  // the path, the path plus ".html", the path plus "/index.html" and finally "/index.html". For
  // "/guide" neither "/guide" nor "/guide.html" exists, so "/guide/index.html" is served; unknown,
  // wrongly cased and undecodable paths fall to the start page.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"/app.js", "/app.js"},
      {"app.js", "/app.js"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/docs", "/docs"},  // the path itself wins over its index
      {"/missing", "/index.html"},
      {"/missing/deep.png", "/index.html"},
      {"/APP.JS", "/index.html"},
      {"/damaged.js", "/index.html"},
      {"//app.js", "/app.js"},
  };
  auto assets = table();
  for (const auto& c : cases) {
    auto response = resolve_page(assets, "default-src 'self'", c.request);
    ASSERT_TRUE(response) << c.request;
    EXPECT_EQ(response->path, c.served) << c.request;
    // The body must equal what get returns for the served path, so responses carry whole
    // decompressed files with no change.
    EXPECT_EQ(response->body, assets.get(c.served)) << c.request;
  }
}

TEST_F(SmallTable, HtmlResponsesCarryThePolicyWithTheirScriptHashes) {
  auto assets = table();
  auto index = resolve_page(assets, "default-src 'self'", "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime_type, "text/html");
  // An HTML response gets a script-src directive added, with 'self' followed by the global hashes.
  EXPECT_EQ(index->content_security_policy, "default-src 'self'; script-src 'self' 'sha256-AAA='");

  auto about = resolve_page(assets, "default-src 'self'", "/about");
  ASSERT_TRUE(about);
  // The /about page gets the global hash first, then the hash listed for /about.html.
  EXPECT_EQ(about->content_security_policy,
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-B='");

  auto script = resolve_page(assets, "default-src 'self'", "/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->mime_type, "text/javascript");
  // Non-HTML responses carry no policy at all.
  EXPECT_EQ(script->content_security_policy, std::nullopt);
}

TEST_F(SmallTable, ResolverHasNothingWithoutAStartPage) {
  // Without /index.html there is nothing to fall back to, so a missing path yields nullopt.
  EXPECT_EQ(resolve_page(table(false), "", "/missing"), std::nullopt);
}

TEST(PolicyWithScriptHashes, ExtendsOrAddsScriptSrc) {
  struct Case {
    const char* policy;
    const char* expected;
  };
  // An existing script-src keeps its sources and gets the hashes added after them, with no 'self'
  // added and its space before ';' kept. When there is none, a trailing ';' is dropped and ";
  // script-src 'self'" plus the hashes is appended; an empty policy gets the directive alone.
  // script-src-elem is a separate directive and does not count as script-src.
  const Case cases[] = {
      {"default-src 'self'", "default-src 'self'; script-src 'self' 'h'"},
      {"default-src 'self';", "default-src 'self'; script-src 'self' 'h'"},
      {"", "script-src 'self' 'h'"},
      {"script-src 'self'; img-src data:", "script-src 'self' 'h'; img-src data:"},
      {"default-src 'self'; script-src 'none' ; img-src data:",
       "default-src 'self'; script-src 'none' 'h' ; img-src data:"},
      {"default-src 'self'; script-src", "default-src 'self'; script-src 'h'"},
      {"script-src-elem 'self'", "script-src-elem 'self'; script-src 'self' 'h'"},
  };
  const std::vector<std::string> hashes{"'h'"};
  for (const auto& c : cases) {
    EXPECT_EQ(policy_with_script_hashes(c.policy, hashes), c.expected) << c.policy;
  }
}

TEST(MimeTypeFor, ByExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html");
  EXPECT_EQ(mime_type_for("/assets/index-x.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("/assets/index-x.css"), "text/css");
  EXPECT_EQ(mime_type_for("/logo.svg"), "image/svg+xml");
  // The type comes from the extension of the last path segment, so the dot in the directory "a.b"
  // is ignored.
  EXPECT_EQ(mime_type_for("/a.b/noextension"), "application/octet-stream");
}

// The page of this build, as embedded by the generator.
class EmbeddedPage : public ::testing::Test {
 protected:
  // Reads a built file whole, as raw bytes; `path` begins with "/" and is appended to the build's
  // output directory. A missing file fails the test but still returns an empty vector.
  static std::vector<std::uint8_t> dist_file(const std::string& path) {
    std::ifstream in(std::string(BRIVOLA_DIST_DIR) + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  AssetTable assets = embedded_assets();
};

TEST_F(EmbeddedPage, HoldsEveryBuiltFileUnchanged) {
  auto paths = assets.paths();
  // The start page must be present, because the resolver falls back to it.
  ASSERT_TRUE(std::ranges::find(paths, "/index.html") != paths.end());
  for (const auto& path : paths) {
    ASSERT_TRUE(path.starts_with("/")) << path;
    // The embedded bytes must equal the file on disk, so the table stores each file unchanged once
    // decompressed.
    EXPECT_EQ(assets.get(path), dist_file(path)) << path;
  }
}

TEST_F(EmbeddedPage, StartPageServesIndexHtml) {
  auto index = dist_file("/index.html");
  // "/index" reaches the start page through the ".html" rule, "/no/such/page" through the final
  // fallback.
  for (auto request : {"", "/", "/index", "/no/such/page"}) {
    auto response = resolve_page(assets, content_security_policy(), request);
    ASSERT_TRUE(response) << request;
    EXPECT_EQ(response->body, index) << request;
  }
}

// The document loads a small script of its own, which fetches the page's
// script proper once the document has loaded: each is allowed by its hash.
TEST_F(EmbeddedPage, ScriptHashesAreTheDigestsOfTheServedScriptsAndInThePolicy) {
  // sodium_init returns 0 on first success and 1 when it has already run; only a negative result
  // is a failure.
  ASSERT_GE(sodium_init(), 0);
  std::vector<std::string> scripts;
  for (const auto& path : assets.paths()) {
    if (path.ends_with(".js")) scripts.push_back(path);
  }
  // The loader and the script it fetches, as described in the comment above.
  ASSERT_EQ(scripts.size(), 2u);

  std::vector<std::string> hashes;
  for (const auto& script : scripts) {
    auto served = resolve_page(assets, content_security_policy(), script);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, script);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, served->body.data(), served->body.size());
    char
        base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    // The original Base64 form of 32 digest bytes is 44 characters; ENCODED_LEN adds one byte for
    // the terminator.
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    hashes.push_back("'sha256-" + std::string(base64) + "'");
    // 53 = 8 characters for "'sha256-" + 44 Base64 characters + 1 closing quote.
    EXPECT_EQ(hashes.back().size(), 53u);
  }

  const auto& list = assets.script_hash_list();
  // The global list must hold the digests in the order paths() lists the scripts, which is also
  // the order the policy gives them.
  EXPECT_EQ(list.global, hashes);
  ASSERT_TRUE(list.pages.contains("/index.html"));
  EXPECT_TRUE(list.pages.at("/index.html").empty());

  auto page = resolve_page(assets, content_security_policy(), "/");
  ASSERT_TRUE(page);
  // The start page's policy is the configured one with script-src appended: 'self', then both
  // hashes in that order.
  EXPECT_EQ(page->content_security_policy,
            content_security_policy() + "; script-src 'self' " + hashes[0] + " " + hashes[1]);
  // The document loads exactly one of them, as an external module, with no
  // inline script; its style is an element of its own, with no stylesheet file.
  std::string html(page->body.begin(), page->body.end());
  const auto loaded = std::ranges::count_if(scripts, [&](const std::string& script) {
    return html.find("<script type=\"module\" crossorigin src=\"" + script + "\"></script>") !=
           std::string::npos;
  });
  EXPECT_EQ(loaded, 1);
  std::size_t script_tags = 0;
  // Each search starts at at + 1, past the previous match, so every "<script" occurrence is
  // counted once, including any inside text.
  for (auto at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
    ++script_tags;
  EXPECT_EQ(script_tags, 1u);
  EXPECT_NE(html.find("<style>"), std::string::npos);
  // Inline style in a <style> element relies on 'unsafe-inline' in the policy's style-src; no
  // external stylesheet is linked.
  EXPECT_EQ(html.find("rel=\"stylesheet\""), std::string::npos);
}

}  // namespace
}  // namespace ui
