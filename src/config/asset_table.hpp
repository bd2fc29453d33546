#pragma once

// The built web interface, compiled into the executable as one table of
// brotli-compressed files. The table record only refers to constant data, so
// copying it is cheap and allocates nothing; any number of threads may read it.
//
// This header is also compiled into the build tool that generates the table,
// which links no project code: everything the tool uses here is inline.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zelmo::config {

struct AssetEntry {
  // "/" + the file's path inside the built interface folder, "/" between parts.
  std::string_view key;
  // One complete brotli stream of the file's bytes.
  std::span<const std::uint8_t> data;
};

enum class CspHashKind : std::uint8_t { script, style };

struct CspHash {
  CspHashKind kind;
  // "'sha256-<base64 digest>'", quotes included, ready for a policy.
  std::string_view source;
};

struct PageCspHashes {
  std::string_view page_key;
  std::span<const CspHash> hashes;
};

struct EmbeddedAssetTable {
  std::span<const AssetEntry> entries;
  // Open-addressed exact-match index over the keys, as made by
  // build_asset_index: a power-of-two number of slots, each holding an entry's
  // position + 1, or 0 when free.
  std::span<const std::uint32_t> index;
  std::span<const CspHash> global_csp_hashes;
  std::span<const PageCspHashes> page_csp_hashes;

  // The entry whose key equals `key` byte for byte, or nullptr.
  const AssetEntry* find(std::string_view key) const noexcept;
};

// FNV-1a; the keys are a fixed set of our own, so a simple hash spreads them well.
constexpr std::uint64_t asset_key_hash(std::string_view key) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Builds the index for `entries`, whose keys must be distinct. At least twice as
// many slots as entries keeps probe runs short.
inline std::vector<std::uint32_t> build_asset_index(std::span<const AssetEntry> entries) {
  std::vector<std::uint32_t> slots(std::bit_ceil(entries.size() * 2 + 1), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    std::size_t slot = asset_key_hash(entries[position].key) & mask;
    while (slots[slot] != 0) {
      slot = (slot + 1) & mask;
    }
    slots[slot] = static_cast<std::uint32_t>(position + 1);
  }
  return slots;
}

// The table generated from the built interface at build time.
const EmbeddedAssetTable& embedded_asset_table();

// The operations through which the shell reads the table. Holds its own copy of
// the record, never of the data.
class AssetProvider {
 public:
  explicit AssetProvider(const EmbeddedAssetTable& table) noexcept : table_(table) {}

  // Nothing to set up: the data is constant and decoded on demand.
  void prepare() const noexcept {}

  // The plain bytes of the entry under `key`, decoded anew on every call; none
  // when no key matches exactly or the stored stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every key with its stored, still compressed bytes, in table order.
  template <std::invocable<std::string_view, std::span<const std::uint8_t>> Visit>
  void iterate(Visit&& visit) const {
    for (const AssetEntry& entry : table_.entries) {
      visit(entry.key, entry.data);
    }
  }

  // The global hashes, then those of the page under `page_key`.
  std::vector<CspHash> csp_hashes(std::string_view page_key) const;

 private:
  EmbeddedAssetTable table_;
};

}  // namespace zelmo::config
