#pragma once
// plugin:updater: the page asks for a newer release, downloads it and
// installs it. Nothing is offered or kept that the configured minisign key
// has not signed: the release manifest carries a signature of its own
// (the manifest URL with ".sig" appended), and the package is checked
// against the signature the signed manifest names before it is written.
//
//   check     -> null, or {rid, currentVersion, version, date, body, rawJson}
//   download  {rid, onEvent} -> null; on the page's event `onEvent` (a name
//             under "updater:download:") it hears {event: "Started", data:
//             {contentLength?}}, {event: "Progress", data: {chunkLength}},
//             {event: "Finished"}, in this order
//   install   {rid} -> {installed: true} once the verified package replaced
//             the installed one, else {installed: false, savedTo, message}

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "config/app_config.hpp"

namespace zelmo::webview::plugins {

struct UpdaterOptions {
  std::string manifest_url;
  // Base64 of a minisign public-key file.
  std::string pubkey;
  // The `updater` base of ZELMO_TEST_ENDPOINTS: only URLs under it may be
  // plain http (it is loopback by that switch's own rule).
  std::optional<std::string> test_base;
  std::string current_version;
  // Where verified packages are kept (mode 0600).
  std::filesystem::path download_folder;
  // The installed single-file package the verified one replaces; none: the
  // installation is not one file, and the package is only saved.
  std::optional<std::filesystem::path> installed_package;
  // The manifest's entry of this build.
  std::string platform = "linux-x86_64";
};

// The options of this process: the configured endpoint and key, the cache
// folder, and the AppImage the program runs from, if any.
UpdaterOptions updater_options(const config::UpdaterConfig& config);

void register_updater_plugin(commands::CommandTable& table, UpdaterOptions options);

// minisign's public key: the algorithm "Ed", the key id and the Ed25519 key.
struct MinisignKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};

// `text`: the public-key file (untrusted comment line, key line).
std::expected<MinisignKey, std::string> parse_minisign_public_key(std::string_view text);

// Checks a minisign signature file over `message`: the algorithm ("Ed", or
// "ED" over the BLAKE2b-512 hash), the key id, the signature and the global
// signature over the signature and the trusted comment. Answers the trusted
// comment.
std::expected<std::string, std::string> verify_minisign(const MinisignKey& key, std::string_view signature_file,
                                                        std::string_view message);

// An update URL must be https; plain http only under the test switch's base.
std::expected<void, std::string> check_update_url(std::string_view url, const std::optional<std::string>& test_base);

}  // namespace zelmo::webview::plugins
