/*
 * Asks serve_app_asset for paths and checks the key it finds, the content type and the body. Most
 * tests fill a small table from plain file contents and read it through an AssetProvider, so
 * lookup, fallback and text repair are compared with known bytes. The content type is also tested
 * alone, with signatures set against misleading file names. The last test uses the embedded table
 * of the build and checks that what the entry page refers to is really in it.
 */
#include "webview/app_assets.hpp"
#include "support/asset_test_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using zelmo::config::AssetEntry;
using zelmo::config::AssetProvider;
using zelmo::config::EmbeddedAssetTable;
using zelmo::webview::app_asset_content_type;
using zelmo::webview::serve_app_asset;

using zelmo::testing::Bytes;
using zelmo::testing::bytes_of;

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A table made by the test from plain file contents.
struct TestTable : zelmo::testing::TestTable {
  // The initialiser spells out the base with its namespace, because the bare name means this
  // struct itself here.
  explicit TestTable(const std::vector<std::pair<std::string, std::string>>& files)
      : zelmo::testing::TestTable(from_plain(files)) {}
};

// The length is given because the bytes contain zeros, at the first of which a plain literal would
// be cut off: 8 bytes of signature, 4 of length and 4 of IHDR make 16.
const std::string png_bytes = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string entry_page = "<!doctype html><html lang=\"en\"><div id=\"root\"></div></html>";

// Some entries contradict their names on purpose: preview.css and netflix.svg begin with PNG
// bytes. One key holds U+FFFD itself, so that a request with a broken byte can reach it. png_bytes
// and entry_page stand above because globals of one file are initialised in order.
const std::vector<std::pair<std::string, std::string>> site_files{
    {"/index.html", entry_page},
    {"/about.html", "<p>about</p>"},
    {"/guide/index.html", "<p>guide</p>"},
    {"/assets/style-DmTo2xA9.css", "body{margin:0}"},
    {"/assets/index-hFtWyZ4f.js", "export const x = 1;"},
    {"/assets/neon-robot-CFfDE4UA.png", png_bytes},
    {"/assets/preview.css", png_bytes},
    {"/services/netflix.svg", png_bytes + "<svg/>"},
    {"/notes/a b.txt", "spaced"},
    {"/caf\xC3\xA9.json", "{}"},
    {"/\xEF\xBF\xBD.txt", "replaced"},
};

// Gives an empty text for an unknown key, so a mistyped key in a case fails on the body as well.
std::string plain_of(const std::string& key) {
  for (const auto& [file_key, plain] : site_files) {
    if (file_key == key) {
      return plain;
    }
  }
  return {};
}

TEST(ServeAppAsset, FindsTheKeyOrFallsBack) {
  const TestTable test_table(site_files);
  const AssetProvider provider = test_table.provider();

  struct Case {
    std::string_view request;
    std::string key;
    std::string content_type;
  };
  // A path can match as it is, with .html added or as a folder with index.html, and otherwise
  // falls back to /index.html. Where the bytes show no signature, the type follows the requested
  // path and not the file served: /missing.css delivers the entry page as text/css. Percent
  // escapes are decoded before the lookup, %2F included, and %FF, which is not valid UTF-8, turns
  // into U+FFFD.
  const std::vector<Case> cases{
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/settings/", "/index.html", "text/html"},
      {"/Index.html", "/index.html", "text/html"},
      {"//assets/index-hFtWyZ4f.js", "/index.html", "text/javascript"},
      {"/missing.css", "/index.html", "text/css"},
      {"/about", "/about.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/assets/style-DmTo2xA9.css", "/assets/style-DmTo2xA9.css", "text/css"},
      {"/assets/style-DmTo2xA9.css/", "/assets/style-DmTo2xA9.css", "text/css"},
      {"/assets/index-hFtWyZ4f.js", "/assets/index-hFtWyZ4f.js", "text/javascript"},
      {"/assets%2Findex-hFtWyZ4f.js", "/assets/index-hFtWyZ4f.js", "text/javascript"},
      {"/assets/neon-robot-CFfDE4UA.png", "/assets/neon-robot-CFfDE4UA.png", "image/png"},
      {"/assets/preview.css", "/assets/preview.css", "image/png"},
      {"/services/netflix.svg", "/services/netflix.svg", "image/svg+xml"},
      {"/notes/a%20b.txt", "/notes/a b.txt", "text/plain"},
      {"/caf%c3%A9.json", "/caf\xC3\xA9.json", "application/json"},
      {"/%FF.txt", "/\xEF\xBF\xBD.txt", "text/plain"},
  };
  for (const Case& c : cases) {
    const auto served = serve_app_asset(provider, c.request);
    ASSERT_TRUE(served.has_value()) << c.request << ": " << served.error();
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(served->content_type, c.content_type) << c.request;
    EXPECT_EQ(text_of(served->body), plain_of(c.key)) << c.request;
  }
}

TEST(ServeAppAsset, FailsWhenNoFallbackExists) {
  const TestTable test_table(std::vector<std::pair<std::string, std::string>>{{"/assets/app.js", "1"}});
  const AssetProvider provider = test_table.provider();

  // The message names the decoded path without its leading slash, and index.html for an empty one.
  // A lone % stays as it is, and the cut sequence E2 82 becomes a single U+FFFD.
  for (const auto& [request, error] : std::vector<std::pair<std::string_view, std::string>>{
           {"/settings", "asset not found: settings"},
           {"/", "asset not found: index.html"},
           {"", "asset not found: index.html"},
           {"/assets/app.js%", "asset not found: assets/app.js%"},
           {"/%E2%82", "asset not found: \xEF\xBF\xBD"},
       }) {
    const auto served = serve_app_asset(provider, request);
    ASSERT_FALSE(served.has_value()) << request;
    EXPECT_EQ(served.error(), error) << request;
  }
}

TEST(ServeAppAsset, PagesAreTextWithInvalidSequencesReplaced) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A sequence that starts well but is cut off gives one U+FFFD, as E2 82 does. Bytes that can
  // never begin a valid sequence are replaced one by one: two for C0 AF, three for the surrogate
  // ED A0 80, four for F4 90 80 80. Literals are split before a b because \xFF would take it in as
  // another hex digit.
  const std::vector<std::pair<std::string, std::string>> pages{
      {"valid \xC3\xA9 \xF0\x9F\x98\x80", "valid \xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"overlong \xC0\xAF", "overlong " + fffd + fffd},
      {"surrogate \xED\xA0\x80", "surrogate " + fffd + fffd + fffd},
      {"beyond \xF4\x90\x80\x80", "beyond " + fffd + fffd + fffd + fffd},
      {"cut \xE2\x82"
       "x",
       "cut " + fffd + "x"},
      {"cut at end \xF0\x9F\x98", "cut at end " + fffd},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    files.emplace_back("/page" + std::to_string(i) + ".html", pages[i].first);
  }
  // The same broken byte in a text file, to show that the repair is for HTML pages only in this
  // pair.
  files.emplace_back("/raw.txt",
                     "a\xFF"
                     "b");
  const TestTable test_table(files);
  const AssetProvider provider = test_table.provider();

  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Asks for /page0 and so on without the extension, so these pages are found through the added
    // .html.
    const auto served = serve_app_asset(provider, "/page" + std::to_string(i));
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(text_of(served->body), pages[i].second) << i;
  }
  const auto raw = serve_app_asset(provider, "/raw.txt");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(text_of(raw->body),
            "a\xFF"
            "b");
}

TEST(AppAssetContentType, SignatureFirstThenExtension) {
  // Lengthens the short signatures, so that the data does not end right after them.
  const auto with_padding = [](std::string bytes) { return bytes + std::string(16, 'z'); };
  // A known signature beats the extension, so PNG bytes named file.js are image/png, while .svg
  // keeps its own type even over PNG bytes. Otherwise the part after the last dot decides; a name
  // without a dot counts as a whole, which is why "js" is a script. Unknown endings become
  // text/html. Entries with zero bytes carry their length, and the MP4 literal is split because
  // \x18 would take in the f of ftyp.
  const std::vector<std::tuple<std::string, std::string_view, std::string_view>> cases{
      {with_padding("\x89PNG\r\n\x1A\n"), "file.js", "image/png"},
      {with_padding("\xFF\xD8\xFF\xE0"), "file", "image/jpeg"},
      {with_padding("GIF89a"), "file.css", "image/gif"},
      {with_padding(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), "file", "image/webp"},
      {with_padding(std::string("\0\0\1\0", 4)), "favicon", "image/vnd.microsoft.icon"},
      {with_padding("%PDF-1.7"), "file", "application/pdf"},
      {with_padding("wOFF"), "font", "font/woff"},
      {with_padding("wOF2"), "font", "font/woff2"},
      {with_padding(std::string("\0\0\0\x18"
                                "ftypisom",
                                12)),
       "clip", "video/mp4"},
      {with_padding("\x1F\x8B\x08"), "file.js", "application/gzip"},
      {with_padding("PK\x03\x04"), "file", "application/zip"},
      {with_padding(std::string("\0asm\1\0\0\0", 8)), "module", "application/wasm"},
      {with_padding("\x89PNG\r\n\x1A\n"), "logo.svg", "image/svg+xml"},
      {"a{}", "a.css", "text/css"},
      {"a{}", "a.less", "text/css"},
      {"a{}", "a.sass", "text/css"},
      {"a{}", "a.styl", "text/css"},
      {"a,b", "a.csv", "text/csv"},
      {"<p>", "a.html", "text/html"},
      {"..", "a.ico", "image/vnd.microsoft.icon"},
      {"x", "a.js", "text/javascript"},
      {"x", "a.mjs", "text/javascript"},
      {"{}", "a.json", "application/json"},
      {"{}", "a.jsonld", "application/ld+json"},
      {"..", "a.mp4", "video/mp4"},
      {"..", "a.bin", "application/octet-stream"},
      {"{\\rtf", "a.rtf", "application/rtf"},
      {"<svg/>", "a.svg", "image/svg+xml"},
      {"hello", "a.txt", "text/plain"},
      {"hello", "a.tar.txt", "text/plain"},
      {"hello", "a.unknown", "text/html"},
      {"hello", "settings", "text/html"},
      {"hello", "js", "text/javascript"},
      {"hello", "v1.2/page", "text/html"},
      {"", "empty.css", "text/css"},
  };
  for (const auto& [bytes, path, content_type] : cases) {
    EXPECT_EQ(app_asset_content_type(bytes_of(bytes), path), content_type) << path;
  }
}

// Element markup of a page, with its comments left out.
std::string without_comments(std::string page) {
  // The search goes on from the same place after a removal, because the following text has moved
  // there: in "a<!--x-->b" eight characters go from position 1 and "ab" is left. A comment that is
  // never closed is removed up to the end of the page.
  for (std::size_t start = page.find("<!--"); start != std::string::npos; start = page.find("<!--", start)) {
    const std::size_t end = page.find("-->", start + 4);
    page.erase(start, end == std::string::npos ? std::string::npos : end + 3 - start);
  }
  return page;
}

TEST(ServeAppAssetFromEmbeddedTable, EntryPageLoadsOnlyFilesOfTheTable) {
  const AssetProvider provider(zelmo::config::embedded_asset_table());

  const auto page = serve_app_asset(provider, "/");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(page->content_type, "text/html");

  const std::string markup = without_comments(text_of(page->body));
  // The mock script may be mentioned in a comment of the page but must not be loaded by its
  // markup, so the stripped text and the full text are both searched.
  EXPECT_EQ(markup.find("shell-mock"), std::string::npos);
  EXPECT_NE(text_of(page->body).find("shell-mock.js"), std::string::npos)
      << "the developer note on the browser mock bridge is missing";

  // Takes src and href values that begin with / or ./ and captures them from the slash on, so
  // "./assets/x.js" gives the key /assets/x.js. Full addresses of other hosts do not match.
  const std::regex reference(R"re((?:src|href)="\.?(/[^"]*)")re");
  int references = 0;
  for (auto it = std::sregex_iterator(markup.begin(), markup.end(), reference); it != std::sregex_iterator(); ++it) {
    const std::string key = (*it)[1];
    // Asks the provider directly, because serve_app_asset would answer a missing file with the
    // entry page and hide the gap.
    EXPECT_TRUE(provider.get(key).has_value()) << "the entry page refers to " << key;
    ++references;
  }
  // Without this, a page in which the pattern finds nothing would pass without a single check.
  EXPECT_GT(references, 0);

  const auto mock = serve_app_asset(provider, "/shell-mock.js");
  ASSERT_TRUE(mock.has_value());
  // The key proves that the file itself was found; the fallback would also have returned a value.
  EXPECT_EQ(mock->key, "/shell-mock.js");
  EXPECT_EQ(mock->content_type, "text/javascript");
}

}  // namespace
