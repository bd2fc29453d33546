// Build tool: turns the built interface folder into the embedded asset table.
//
//   zelmo_asset_table_generator <dist_dir> <out_cpp> <out_blob>
//
// Every regular file under <dist_dir> is brotli-compressed into <out_blob>, one
// stream after the other. <out_cpp> embeds that blob with .incbin and defines
// the table over it. Each output is rewritten only when its content changes, so
// an unchanged interface costs no recompilation.

#include "config/asset_table.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view tool_name = "zelmo_asset_table_generator";
constexpr std::string_view blob_symbol = "zelmo_embedded_asset_blob";

// Quality 11 and a 16 MiB window: the slowest, smallest setting that every
// standard decoder still reads; it runs only when the interface changes.
constexpr int brotli_quality = 11;
constexpr int brotli_window_bits = 24;

struct SourceFile {
  std::string key;
  fs::path path;
};

struct StoredAsset {
  std::string key;
  std::size_t offset = 0;
  std::size_t size = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return bytes;
}

std::optional<std::string> read_existing(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    return std::nullopt;
  }
  return read_file(path);
}

// Writes through a temporary file and a rename, so an interrupted build never
// leaves a half-written output that looks up to date.
void write_if_changed(const fs::path& path, std::string_view content) {
  if (const auto existing = read_existing(path); existing && *existing == content) {
    return;
  }
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  fs::rename(temporary, path);
}

// Regular files only: a symbolic link could pull in content from outside the
// folder, and the interface build makes none.
std::vector<SourceFile> collect_files(const fs::path& dist) {
  std::vector<SourceFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file() || entry.is_symlink()) {
      continue;
    }
    const fs::path relative = entry.path().lexically_relative(dist);
    files.push_back({"/" + relative.generic_string(), entry.path()});
  }
  std::ranges::sort(files, {}, &SourceFile::key);
  return files;
}

std::string compress(const std::string& plain, const fs::path& source) {
  std::string stored(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  if (stored.empty()) {
    throw std::runtime_error("too large to compress: " + source.string());
  }
  std::size_t stored_size = stored.size();
  const BROTLI_BOOL ok = BrotliEncoderCompress(brotli_quality, brotli_window_bits, BROTLI_MODE_GENERIC, plain.size(),
                                               reinterpret_cast<const std::uint8_t*>(plain.data()), &stored_size,
                                               reinterpret_cast<std::uint8_t*>(stored.data()));
  if (ok != BROTLI_TRUE) {
    throw std::runtime_error("compression failed: " + source.string());
  }
  stored.resize(stored_size);
  return stored;
}

// Escapes bytes for a C++ string literal. Octal escapes always take three digits,
// so a following digit can never be read as part of one.
std::string cpp_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte == '\n') {
      literal += "\\n";
    } else if (byte == '\t') {
      literal += "\\t";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      literal += escaped;
    } else {
      literal += c;
    }
  }
  literal += '"';
  return literal;
}

std::string assembler_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The generated source must change whenever the blob does: the compiler does not
// see the .incbin input, so an unchanged source would keep stale bytes.
std::string blob_digest(std::string_view blob) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(zelmo::config::asset_key_hash(blob)));
  return hex;
}

std::string generate_source(const std::vector<StoredAsset>& assets, std::string_view blob, const fs::path& blob_path) {
  std::vector<zelmo::config::AssetEntry> keyed;
  keyed.reserve(assets.size());
  for (const StoredAsset& asset : assets) {
    keyed.push_back({asset.key, {}});
  }
  const std::vector<std::uint32_t> index = zelmo::config::build_asset_index(keyed);

  const std::string symbol(blob_symbol);
  const std::string assembly = "\t.section .rodata." + symbol +
                               ",\"a\",@progbits\n"
                               "\t.balign 16\n"
                               "\t.globl " +
                               symbol +
                               "\n"
                               "\t.type " +
                               symbol + ", @object\n" + symbol +
                               ":\n"
                               "\t.incbin " +
                               assembler_string(fs::absolute(blob_path).string()) +
                               "\n"
                               "\t.size " +
                               symbol + ", . - " + symbol +
                               "\n"
                               "\t.previous\n";

  std::string out;
  out += "// Generated by zelmo_asset_table_generator from the built interface; do not edit.\n";
  out += "// Blob digest " + blob_digest(blob) + ", " + std::to_string(blob.size()) + " bytes.\n";
  out += "#include \"config/asset_table.hpp\"\n\n";
  out += "#include <array>\n#include <cstdint>\n\n";
  out += "asm(" + cpp_string_literal(assembly) + ");\n\n";
  out += "extern \"C\" const std::uint8_t " + symbol + "[" + std::to_string(blob.size()) + "];\n\n";
  out += "namespace zelmo::config {\n\nnamespace {\n\n";
  out += "constexpr std::array<AssetEntry, " + std::to_string(assets.size()) + "> entries{{\n";
  for (const StoredAsset& asset : assets) {
    out += "    {" + cpp_string_literal(asset.key) + ", {" + symbol + " + " + std::to_string(asset.offset) + ", " +
           std::to_string(asset.size) + "}},\n";
  }
  out += "}};\n\n";
  out += "constexpr std::array<std::uint32_t, " + std::to_string(index.size()) + "> index{\n";
  for (std::size_t slot = 0; slot < index.size(); ++slot) {
    out += (slot % 16 == 0) ? "    " : " ";
    out += std::to_string(index[slot]) + ",";
    if (slot % 16 == 15 || slot + 1 == index.size()) {
      out += "\n";
    }
  }
  out += "};\n\n}  // namespace\n\n";
  out += "const EmbeddedAssetTable& embedded_asset_table() {\n";
  out += "    static constexpr EmbeddedAssetTable table{entries, index, {}, {}};\n";
  out += "    return table;\n}\n\n";
  out += "}  // namespace zelmo::config\n";
  return out;
}

int run(const fs::path& dist, const fs::path& out_cpp, const fs::path& out_blob) {
  std::error_code error;
  if (!fs::is_directory(dist, error)) {
    std::fprintf(stderr, "%.*s: the built interface folder %s does not exist; build the interface first (make ui)\n",
                 static_cast<int>(tool_name.size()), tool_name.data(), dist.string().c_str());
    return 1;
  }
  const std::vector<SourceFile> files = collect_files(dist);
  if (files.empty()) {
    std::fprintf(stderr, "%.*s: the built interface folder %s is empty; build the interface first (make ui)\n",
                 static_cast<int>(tool_name.size()), tool_name.data(), dist.string().c_str());
    return 1;
  }

  std::string blob;
  std::vector<StoredAsset> assets;
  assets.reserve(files.size());
  for (const SourceFile& file : files) {
    const std::string stored = compress(read_file(file.path), file.path);
    assets.push_back({file.key, blob.size(), stored.size()});
    blob += stored;
  }

  write_if_changed(out_blob, blob);
  write_if_changed(out_cpp, generate_source(assets, blob, out_blob));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %.*s <dist_dir> <out_cpp> <out_blob>\n", static_cast<int>(tool_name.size()),
                 tool_name.data());
    return 2;
  }
  try {
    return run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(tool_name.size()), tool_name.data(), failure.what());
    return 1;
  }
}
