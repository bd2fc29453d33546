#include "config/asset_table.hpp"
#include "support/asset_test_table.hpp"
#include "support/test_paths.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using zelmo::config::AssetEntry;
using zelmo::config::AssetProvider;
using zelmo::config::CspHash;
using zelmo::config::CspHashKind;
using zelmo::config::EmbeddedAssetTable;
using zelmo::config::PageCspHashes;

using zelmo::testing::Bytes;
using zelmo::testing::bytes_of;
using zelmo::testing::compressed;
using zelmo::testing::TestTable;

// Bytes that do not compress, so that their stored form spans several decoder pieces.
Bytes random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  Bytes bytes(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(generator());
  }
  return bytes;
}

struct PlainAsset {
  std::string key;
  Bytes plain;
};

std::vector<PlainAsset> sample_assets() {
  std::string page = "<!doctype html><title>Vantrel</title>";
  std::string script;
  for (int i = 0; i < 3000; ++i) {
    script += "export const value" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
  }
  return {
      {"/services/netflix.svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {"/index.html", bytes_of(page)},
      {"/assets/index-Ab3-x9Zq.js", bytes_of(script)},
      {"/assets/neon-robot-CFfDE4UA.png", random_bytes(20000)},
      {"/empty.txt", {}},
  };
}

std::vector<std::pair<std::string, Bytes>> stored_form(const std::vector<PlainAsset>& assets) {
  std::vector<std::pair<std::string, Bytes>> stored;
  for (const PlainAsset& asset : assets) {
    stored.emplace_back(asset.key, compressed(asset.plain));
  }
  return stored;
}

TEST(AssetTable, GetDecodesEveryEntryExactly) {
  const std::vector<PlainAsset> assets = sample_assets();
  const TestTable test_table(stored_form(assets));
  const AssetProvider provider(test_table.table());
  provider.prepare();

  for (const PlainAsset& asset : assets) {
    const auto plain = provider.get(asset.key);
    ASSERT_TRUE(plain.has_value()) << asset.key;
    EXPECT_EQ(*plain, asset.plain) << asset.key;
  }
}

TEST(AssetTable, KeysMatchByteForByteOnly) {
  const std::vector<PlainAsset> assets = sample_assets();
  const TestTable test_table(stored_form(assets));
  const AssetProvider provider(test_table.table());

  for (const std::string_view key : {"", "/", "index.html", "/Index.html", "/index.htm", "/index.html/", "/index.html ",
                                     "//index.html", "/assets/", "/services/NETFLIX.svg"}) {
    EXPECT_FALSE(provider.get(key).has_value()) << key;
  }
  for (const PlainAsset& asset : assets) {
    for (std::size_t position = 0; position < asset.key.size(); ++position) {
      std::string near = asset.key;
      near[position] = static_cast<char>(near[position] ^ 0x01);
      EXPECT_FALSE(provider.get(near).has_value()) << near;
    }
  }
}

TEST(AssetTable, IndexFindsEveryKeyOfALargerTable) {
  std::vector<std::pair<std::string, Bytes>> stored;
  for (int i = 0; i < 500; ++i) {
    const std::string key = "/assets/chunk-" + std::to_string(i) + ".js";
    stored.emplace_back(key, compressed(bytes_of(key)));
  }
  const TestTable test_table(std::move(stored));
  const AssetProvider provider(test_table.table());

  for (int i = 0; i < 500; ++i) {
    const std::string key = "/assets/chunk-" + std::to_string(i) + ".js";
    const auto plain = provider.get(key);
    ASSERT_TRUE(plain.has_value()) << key;
    EXPECT_EQ(*plain, bytes_of(key));
  }
  EXPECT_FALSE(provider.get("/assets/chunk-500.js").has_value());
}

TEST(AssetTable, DamagedEntryReadsAsMissing) {
  const Bytes page = bytes_of(std::string(20000, 'x') + "<html></html>");
  const Bytes stored_page = compressed(page);
  const Bytes stored_noise = compressed(random_bytes(10000));

  Bytes cut_short(stored_noise.begin(), stored_noise.begin() + stored_noise.size() / 2);
  Bytes trailing_bytes = stored_page;
  trailing_bytes.push_back(0x00);
  Bytes bad_header = stored_page;
  // A window size code that the format reserves.
  bad_header[0] = 0x11;
  const std::vector<std::pair<std::string, Bytes>> damaged{
      {"/cut-short.png", cut_short},
      {"/trailing-bytes.html", trailing_bytes},
      {"/bad-header.html", bad_header},
      {"/nothing-stored.js", {}},
  };

  std::vector<std::pair<std::string, Bytes>> stored = damaged;
  stored.emplace_back("/index.html", stored_page);
  const TestTable test_table(std::move(stored));
  const AssetProvider provider(test_table.table());

  for (const auto& [key, data] : damaged) {
    EXPECT_FALSE(provider.get(key).has_value()) << key;
  }
  const auto intact = provider.get("/index.html");
  ASSERT_TRUE(intact.has_value());
  EXPECT_EQ(*intact, page);
}

TEST(AssetTable, IterateYieldsStoredBytesInTableOrder) {
  const std::vector<PlainAsset> assets = sample_assets();
  const std::vector<std::pair<std::string, Bytes>> stored = stored_form(assets);
  const TestTable test_table(stored);
  const AssetProvider provider(test_table.table());

  std::vector<std::pair<std::string, Bytes>> seen;
  provider.iterate([&](std::string_view key, std::span<const std::uint8_t> data) {
    seen.emplace_back(std::string(key), Bytes(data.begin(), data.end()));
  });
  EXPECT_EQ(seen, stored);
}

TEST(AssetTable, CspHashesAreTheGlobalOnesThenThePagesOwn) {
  const TestTable test_table(stored_form(sample_assets()));
  const std::vector<CspHash> global{
      {CspHashKind::script, "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"},
      {CspHashKind::script, "'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB='"},
  };
  const std::vector<CspHash> index_page{
      {CspHashKind::style, "'sha256-CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC='"},
  };
  const std::vector<PageCspHashes> pages{{"/index.html", index_page}};
  const AssetProvider provider(test_table.table(global, pages));

  const auto sources = [](const std::vector<CspHash>& hashes) {
    std::vector<std::pair<CspHashKind, std::string_view>> result;
    for (const CspHash& hash : hashes) {
      result.emplace_back(hash.kind, hash.source);
    }
    return result;
  };
  EXPECT_EQ(sources(provider.csp_hashes("/index.html")), sources({global[0], global[1], index_page[0]}));
  EXPECT_EQ(sources(provider.csp_hashes("/other.html")), sources(global));
}

TEST(AssetTable, ConcurrentReadersEachGetTheirOwnBytes) {
  const std::vector<PlainAsset> assets = sample_assets();
  const TestTable test_table(stored_form(assets));
  const AssetProvider provider(test_table.table());

  std::vector<int> mismatches(8, 0);
  {
    std::vector<std::jthread> readers;
    for (std::size_t reader = 0; reader < mismatches.size(); ++reader) {
      readers.emplace_back([&, reader] {
        for (int round = 0; round < 20; ++round) {
          const PlainAsset& asset = assets[(reader + round) % assets.size()];
          const auto plain = provider.get(asset.key);
          if (!plain || *plain != asset.plain) {
            ++mismatches[reader];
          }
        }
      });
    }
  }
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmbeddedAssetTable, HoldsEveryFileOfTheBuiltInterface) {
  const std::filesystem::path dist = zelmo::testing::ui_dist_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dist)) << dist;
  const AssetProvider provider(zelmo::config::embedded_asset_table());

  std::vector<std::string> file_keys;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file() || entry.is_symlink()) {
      continue;
    }
    const std::string key = "/" + entry.path().lexically_relative(dist).generic_string();
    file_keys.push_back(key);
    const auto plain = provider.get(key);
    ASSERT_TRUE(plain.has_value()) << key;
    EXPECT_TRUE(*plain == read_file(entry.path())) << key;
  }
  std::ranges::sort(file_keys);

  std::vector<std::string> table_keys;
  provider.iterate([&](std::string_view key, std::span<const std::uint8_t>) { table_keys.emplace_back(key); });
  EXPECT_EQ(table_keys, file_keys);

  EXPECT_TRUE(provider.get("/index.html").has_value());
  EXPECT_TRUE(provider.get("/shell-mock.js").has_value());
}

}  // namespace
