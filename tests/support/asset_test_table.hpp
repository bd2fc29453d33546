#pragma once
// Small asset tables made by a test, stored the way the build stores the
// real one (brotli streams behind an exact-match index).

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/asset_table.hpp"

namespace zelmo::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes compressed(const Bytes& plain) {
  Bytes stored(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = stored.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size, stored.data()));
  stored.resize(size);
  return stored;
}

// A table over stored bytes, in the order given.
class TestTable {
 public:
  explicit TestTable(std::vector<std::pair<std::string, Bytes>> stored) : stored_(std::move(stored)) {
    for (const auto& [key, data] : stored_) entries_.push_back({key, data});
    index_ = config::build_asset_index(entries_);
  }
  // A table of plain texts, compressed here.
  static std::vector<std::pair<std::string, Bytes>> from_plain(
      const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::pair<std::string, Bytes>> stored;
    for (const auto& [key, plain] : files) stored.emplace_back(key, compressed(bytes_of(plain)));
    return stored;
  }
  TestTable(const TestTable&) = delete;
  TestTable& operator=(const TestTable&) = delete;

  config::EmbeddedAssetTable table(std::span<const config::CspHash> global = {},
                                   std::span<const config::PageCspHashes> pages = {}) const {
    return {entries_, index_, global, pages};
  }
  config::AssetProvider provider() const { return config::AssetProvider(table()); }

 private:
  std::vector<std::pair<std::string, Bytes>> stored_;
  std::vector<config::AssetEntry> entries_;
  std::vector<std::uint32_t> index_;
};

}  // namespace zelmo::testing
