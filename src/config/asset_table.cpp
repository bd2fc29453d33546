/*
 * Finds an embedded file by its exact key and decompresses it into a fresh buffer.
 * AssetProvider::get asks EmbeddedAssetTable::find for the entry and passes its stored bytes to
 * decode_stream. find must probe just as build_asset_index filled the slots: same hash, same mask,
 * same step of one.
 */
#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace zelmo::config {

namespace {

// Input and output pass through the decoder in pieces of this size.
constexpr std::size_t decode_piece_size = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// A stream that is damaged, ends early or carries bytes after its end reads as
// none: the stored bytes must be exactly one complete stream.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stored) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> plain;
  plain.reserve(stored.size());
  std::array<std::uint8_t, decode_piece_size> piece;

  std::size_t offered = 0;
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = 0;
  for (;;) {
    // A new piece is offered only once the decoder has used up the last one. 10000 stored bytes go
    // in as 4096, 4096 and 1808.
    if (available_in == 0 && offered < stored.size()) {
      next_in = stored.data() + offered;
      available_in = std::min(decode_piece_size, stored.size() - offered);
      offered += available_in;
    }
    std::uint8_t* next_out = piece.data();
    std::size_t available_out = piece.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is kept before the result is judged, since a finishing call may also write bytes.
    plain.insert(plain.end(), piece.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // available_in catches bytes left over in the current piece, offered those in pieces not
        // yet handed over.
        if (available_in != 0 || offered != stored.size()) {
          return std::nullopt;
        }
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was offered and the decoder still wants more, so the stream is cut short;
        // without this test the loop would never end.
        if (offered == stored.size()) {
          return std::nullopt;
        }
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

const AssetEntry* EmbeddedAssetTable::find(std::string_view key) const noexcept {
  if (index.empty()) {
    return nullptr;
  }
  // The mask stands in for a modulo only with a power-of-two size: 3 entries get 8 slots, mask 7.
  const std::size_t mask = index.size() - 1;
  std::size_t slot = asset_key_hash(key) & mask;
  // The bound ends the search even in an index without a free slot.
  for (std::size_t probes = 0; probes < index.size(); ++probes) {
    const std::uint32_t occupant = index[slot];
    if (occupant == 0) {
      return nullptr;
    }
    const AssetEntry& entry = entries[occupant - 1];
    if (entry.key == key) {
      return &entry;
    }
    slot = (slot + 1) & mask;
  }
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const {
  const AssetEntry* entry = table_.find(key);
  if (entry == nullptr) {
    return std::nullopt;
  }
  return decode_stream(entry->data);
}

std::vector<CspHash> AssetProvider::csp_hashes(std::string_view page_key) const {
  std::vector<CspHash> hashes(table_.global_csp_hashes.begin(), table_.global_csp_hashes.end());
  for (const PageCspHashes& page : table_.page_csp_hashes) {
    if (page.page_key == page_key) {
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
      break;
    }
  }
  return hashes;
}

}  // namespace zelmo::config
