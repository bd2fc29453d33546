// The updater plugin against a loopback release server whose manifest and
// package are signed in the test with a key pair made for it: what it offers,
// what it refuses (and that nothing runnable stays behind), the download's
// events, and the install over a copy of the installed file.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/updater_plugin.hpp"

namespace zelmo::webview::plugins {
namespace updater_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::LoopbackHttpServer;

// A minisign key pair; `sign` writes a signature file as minisign does.
struct KeyPair {
  // The same id goes into the public key and into each signature line, so a signature from another
  // pair can be told apart by its id.
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  KeyPair() {
    // sodium_init answers 1 when the library is already set up, as it is for a second pair in one
    // process, so only a negative result counts as failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(id.data(), id.size());
  }

  // Base64 of the public-key file, as the configuration holds it.
  std::string pubkey() const {
    // The decoded key line is 42 bytes: the two-letter tag, 8 bytes of id and 32 of key. It is
    // base64 inside the file, and the whole file is then encoded once more.
    std::string key = "Ed";
    key.append(reinterpret_cast<const char*>(id.data()), id.size());
    key.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return base::to_base64("untrusted comment: minisign public key\n" + base::to_base64(key) + "\n");
  }

  // With prehash the 64-byte BLAKE2b hash of the message is signed and the line is tagged "ED";
  // without it the message itself is signed, tagged "Ed". The default trusted comment must keep
  // "timestamp:1", which the altered-comment case looks for and replaces.
  std::string sign(std::string_view message, bool prehash = true, std::string trusted = "timestamp:1 file:x") const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    const unsigned char* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t signed_size = message.size();
    if (prehash) {
      crypto_generichash(hash.data(), hash.size(), signed_bytes, signed_size, nullptr, 0);
      signed_bytes = hash.data();
      signed_size = hash.size();
    }
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, signed_bytes, signed_size, sk.data());
    std::string line = prehash ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(id.data()), id.size());
    line.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    // The second signature covers the raw 64 bytes of the first followed by the trusted comment,
    // without its "trusted comment: " label. Altering the comment therefore breaks this one and
    // leaves the first valid.
    std::string covered(reinterpret_cast<const char*>(sig.data()), sig.size());
    covered += trusted;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(covered.data()),
                         covered.size(), sk.data());
    return "untrusted comment: signature from minisign secret key\n" + base::to_base64(line) + "\ntrusted comment: " +
           trusted + "\n" + base::to_base64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) +
           "\n";
  }
};

// At 200025 bytes it is longer than one 50000-byte piece, so the chunked answer takes five pieces,
// the last of 25 bytes.
const std::string kPackage = std::string("#!/bin/sh\necho new zelmo\n") + std::string(200000, 'z');

// Each test gets a release server, an installed file and a harness of its own; it sets the
// switches it needs, calls register_plugin, then runs check, download and install as the page
// would. Member order matters: the server's handler uses the mutex and the files, and the registry
// uses the folder, so those are declared earlier and destroyed later.
class UpdaterPluginTest : public ::testing::Test {
 protected:
  UpdaterPluginTest() {
    bridge.states().manage(stores);
    // The release server is on this machine, which the user allows.
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    installed = folder.path() / "app" / "Vantrel.AppImage";
    fs::create_directories(installed.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode is set. expect_nothing_runnable compares against this exact text.
    std::ofstream(installed) << "old zelmo";
    fs::permissions(installed, fs::perms(0755));
    serve("2.6.0", kPackage);
  }

  // The files the release server serves for a release of `version`.
  void serve(const std::string& version, const std::string& package, const std::string& package_signature = "") {
    // The server's handler takes the same mutex, which is not recursive: whoever calls serve must
    // not hold it.
    std::lock_guard lock(mutex);
    // The path keeps 2.6.0 whatever the version, and unless a signature is passed in, the manifest
    // carries the one for kPackage even if another package is served.
    files["/pkg/Vantrel_2.6.0.AppImage"] = package;
    Json manifest = {{"version", version},
                     {"notes", "## Highlights\n- **Faster** start"},
                     {"pub_date", "2026-12-01T10:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", server.url("/pkg/Vantrel_2.6.0.AppImage")},
                         {"signature", base::to_base64(package_signature.empty() ? keys.sign(kPackage)
                                                                                 : package_signature)}}}}}};
    files["/latest.json"] = manifest.dump();
    // Signed last, over the exact bytes served; a change to the manifest after this point no
    // longer matches its signature.
    files["/latest.json.sig"] = keys.sign(files["/latest.json"]);
  }

  // An empty URL stands for the server's own manifest. With no test base given, the server's
  // address is used, which is what lets its plain HTTP URLs through. The switch single_file is
  // read here, so a test has to set it before the call.
  void register_plugin(std::string manifest_url = "", std::optional<std::string> test_base = std::nullopt) {
    UpdaterOptions options;
    options.manifest_url = manifest_url.empty() ? server.url("/latest.json") : manifest_url;
    options.pubkey = keys.pubkey();
    options.test_base = test_base ? test_base : std::optional(server.url(""));
    options.current_version = "2.5.7";
    options.download_folder = folder.path() / "cache";
    if (single_file) options.installed_package = installed;
    register_updater_plugin(bridge.plugins(), std::move(options));
  }

  // The download's events, as the page hears them.
  std::vector<Json> download(const Json& rid, std::string* error = nullptr) {
    // The listener shares ownership of the list, so an event that comes after this function
    // returns still has a live place to go. Each call starts a new list, which keeps the rounds of
    // a test apart.
    auto heard = std::make_shared<std::vector<Json>>();
    bridge.events().listen_desktop("updater:download:test", [heard](const Json& event) { heard->push_back(event); });
    auto result = bridge.call("plugin:updater|download", {{"rid", rid}, {"onEvent", "updater:download:test"}});
    // A caller that passes `error` gets an empty text on success and judges the result itself;
    // without it, a failed download fails the test.
    if (error) *error = result ? "" : result.error();
    else EXPECT_TRUE(result.has_value()) << result.error();
    return *heard;
  }

  // No file in the cache or beside the installed one that anybody may run.
  void expect_nothing_runnable() {
    for (const fs::path& where : {folder.path() / "cache", installed.parent_path()}) {
      // A release refused at the check may leave no cache folder, and iterating a missing folder
      // would throw.
      if (!fs::exists(where)) continue;
      for (const auto& entry : fs::directory_iterator(where)) {
        // Whatever else is found counts as a failure, whatever its mode; the installed file is
        // checked by its content below.
        if (entry.path() == installed) continue;
        ADD_FAILURE() << "left behind: " << entry.path();
      }
    }
    std::ifstream in(installed);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old zelmo");
  }

  std::mutex mutex;
  std::map<std::string, std::string> files;
  bool chunked = false;  // the package sent without a length
  bool single_file = true;  // the program runs from one file (an AppImage)
  KeyPair keys;
  LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request) {
    std::lock_guard lock(mutex);
    LoopbackHttpServer::Response response;
    auto it = files.find(request.target);
    if (it == files.end()) return LoopbackHttpServer::Response{.status = 404, .reason = "Not Found"};
    if (chunked && request.target.starts_with("/pkg/")) {
      // The producer owns a copy because it runs on after the lock is released, when a test may
      // already have replaced the files.
      auto rest = std::make_shared<std::string>(it->second);
      response.producer = [rest](std::string& piece) {
        if (rest->empty()) return false;
        // substr stops at the end of the text, so the last piece may be shorter, and erasing
        // piece.size() bytes leaves nothing over. The call after that finds the text empty and
        // ends the body.
        piece = rest->substr(0, 50000);
        rest->erase(0, piece.size());
        return true;
      };
    } else {
      response.body = it->second;
    }
    return response;
  }};
  testing::TempFolder folder;
  fs::path installed;
  std::shared_ptr<store::StoreRegistry> stores = std::make_shared<store::StoreRegistry>(folder.path(), [this] {
    return platform::open_secret_protection(folder.path() / ".settings.key", platform::KeyPlace::FileOnly);
  });
  // Declared last and so destroyed first, while the registry, the folder and the server it was set
  // up with still exist.
  plugin_testing::PluginHarness bridge;
};

TEST_F(UpdaterPluginTest, OffersANewerSignedReleaseAndNothingForTheSameVersion) {
  register_plugin();
  Json offer = bridge.ok("plugin:updater|check", Json::object());
  EXPECT_EQ(offer["currentVersion"], "2.5.7");
  EXPECT_EQ(offer["version"], "2.6.0");
  EXPECT_EQ(offer["date"], "2026-12-01T10:00:00Z");
  // The offer renames two fields of the manifest: `notes` becomes body and `pub_date` becomes
  // date.
  EXPECT_EQ(offer["body"], "## Highlights\n- **Faster** start");
  EXPECT_TRUE(offer["rid"].is_number());

  // The version now equals current_version. The same plugin checks again, without being registered
  // anew, and answers null, not an error.
  serve("2.5.7", kPackage);
  EXPECT_TRUE(bridge.ok("plugin:updater|check", Json::object()).is_null());
}

TEST_F(UpdaterPluginTest, DownloadEventsComeInOrderAndInstallReplacesTheInstalledCopy) {
  register_plugin();
  for (bool without_length : {false, true}) {
    chunked = without_length;
    Json offer = bridge.ok("plugin:updater|check", Json::object());
    auto events = download(offer["rid"]);
    // Started, at least one Progress and Finished. It is an ASSERT because front() and back()
    // below need a list that is not empty.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    if (without_length) EXPECT_FALSE(events.front()["data"].contains("contentLength"));
    else EXPECT_EQ(events.front()["data"]["contentLength"], kPackage.size());
    std::size_t received = 0;
    // Skips the first and last events. How the package is split into chunks is left open; only the
    // sum of their lengths has to match.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, kPackage.size());
    EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));

    fs::path saved = folder.path() / "cache" / "Vantrel_2.6.0.AppImage";
    ASSERT_TRUE(fs::exists(saved));
    // Until it is installed the package may not be executed, even by its owner; the mode 0755
    // checked further down comes with the install.
    EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all, fs::perms(0600));

    EXPECT_EQ(bridge.ok("plugin:updater|install", {{"rid", offer["rid"]}}), Json({{"installed", true}}));
    std::ifstream in(installed);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPackage);
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
    // Puts the old text back for the second round; otherwise the file would hold the new package
    // already and an install that did nothing would pass.
    std::ofstream(installed) << "old zelmo";
  }
}

TEST_F(UpdaterPluginTest, AnInstallThatIsNotOneWritableFileOnlyKeepsTheVerifiedPackage) {
  single_file = false;
  register_plugin();
  Json offer = bridge.ok("plugin:updater|check", Json::object());
  download(offer["rid"]);
  std::string saved = (folder.path() / "cache" / "Vantrel_2.6.0.AppImage").string();
  // Being unable to replace the program is a successful answer with installed set to false, not an
  // error, and its message names the full path of the saved package.
  Json answer = bridge.ok("plugin:updater|install", {{"rid", offer["rid"]}});
  EXPECT_EQ(answer["installed"], false);
  EXPECT_EQ(answer["message"],
            "Automatic install is not available for this installation; the verified package was saved to " + saved);
}

TEST_F(UpdaterPluginTest, RefusesWhatTheTrustedKeyDidNotSign) {
  // `tamper` spoils the served files after they were signed. `at_check` says which step must
  // refuse: the check itself, or the download after a check that passes. `error` is the start of
  // the message at the check and the whole message at the download.
  struct Case {
    const char* name;
    std::function<void()> tamper;
    bool at_check;
    const char* error;
  };
  KeyPair other;
  std::vector<Case> cases = {
      {"tampered package", [&] { files["/pkg/Vantrel_2.6.0.AppImage"] = kPackage + "evil"; }, false,
       "The downloaded update was refused and not kept: the signature does not match the signed file"},
      {"tampered manifest signature",
       [&] {
         std::string& sig = files["/latest.json.sig"];
         auto start = sig.find('\n') + 41;  // inside the signature, past the key id
         // Character 40 of the base64 line starts byte 30, and the tag and id fill only the first
         // 10. Swapping between two letters ensures a change and keeps the base64 valid, so the
         // refusal comes from the signature and not from decoding.
         sig[start] = sig[start] == 'A' ? 'B' : 'A';
       },
       true, "The update manifest was refused: the signature does not match the signed file"},
      {"tampered manifest", [&] { files["/latest.json"].insert(1, " "); }, true,
       "The update manifest was refused: the signature does not match the signed file"},
      {"altered trusted comment",
       [&] {
         std::string& sig = files["/latest.json.sig"];
         sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
       },
       true, "The update manifest was refused: the signature's trusted comment was altered"},
      {"wrong key id", [&] { files["/latest.json.sig"] = other.sign(files["/latest.json"]); }, true,
       "The update manifest was refused: the signature was made with key "},
  };
  register_plugin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signs everything afresh and so undoes the previous case's damage. It stays outside the
    // locked block because it takes the mutex itself.
    serve("2.6.0", kPackage);
    {
      // Held only while the files change: the server needs the mutex to answer the check that
      // follows.
      std::lock_guard lock(mutex);
      c.tamper();
    }
    if (c.at_check) {
      // Only the start is compared, since the wrong-key message goes on after "made with key " and
      // the ids are random in each run.
      EXPECT_TRUE(bridge.error("plugin:updater|check", Json::object()).starts_with(c.error));
    } else {
      Json offer = bridge.ok("plugin:updater|check", Json::object());
      std::string error;
      download(offer["rid"], &error);
      EXPECT_EQ(error, c.error);
      // The offer's rid is still known after the refusal, but there is no package behind it to
      // install.
      EXPECT_EQ(bridge.error("plugin:updater|install", {{"rid", offer["rid"]}}), "The update has not been downloaded");
    }
    expect_nothing_runnable();
  }
}

TEST_F(UpdaterPluginTest, APlainHttpEndpointIsRefusedOutsideTheTestSwitch) {
  // A test base is set, but for port 1 and not the server's port, so it does not cover the
  // manifest's URL.
  register_plugin(server.url("/latest.json"), std::string("http://127.0.0.1:1"));
  EXPECT_EQ(bridge.error("plugin:updater|check", Json::object()),
            "Updates are only fetched over HTTPS, not from " + server.url("/latest.json"));
  // The refusal has to come before any connection: the server saw no request at all.
  EXPECT_TRUE(server.requests().empty());
  expect_nothing_runnable();
}

TEST(UpdaterUrls, HttpsOrTheTestBaseOnly) {
  struct Case {
    const char* url;
    std::optional<std::string> base;
    bool ok;
  };
  // The base must match as a whole origin. Ports 90 and "9.evil" both begin with the text of the
  // base on port 9, so a bare prefix comparison would let them through.
  const Case cases[] = {
      {"https://example.invalid/latest.json", std::nullopt, true},
      {"http://example.invalid/latest.json", std::nullopt, false},
      {"http://127.0.0.1:9/latest.json", std::string("http://127.0.0.1:9"), true},
      {"http://127.0.0.1:90/latest.json", std::string("http://127.0.0.1:9"), false},
      {"http://127.0.0.1:9.evil/x", std::string("http://127.0.0.1:9"), false},
      {"file:///etc/passwd", std::string("http://127.0.0.1:9"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_update_url(c.url, c.base).has_value(), c.ok) << c.url;
}

TEST(UpdaterSignatures, AcceptsBothMinisignAlgorithmsOfTheTrustedKey) {
  KeyPair keys;
  // Only the outer base64 is removed here; the parser receives the two-line key file with its key
  // line still encoded.
  auto key = parse_minisign_public_key(*base::from_base64(keys.pubkey()));
  ASSERT_TRUE(key.has_value()) << key.error();
  for (bool prehash : {true, false}) {
    // A valid signature yields its trusted comment, which is how the test sees that the text was
    // read from the signature file.
    auto trusted = verify_minisign(*key, keys.sign("release", prehash, "timestamp:7"), "release");
    ASSERT_TRUE(trusted.has_value()) << trusted.error();
    EXPECT_EQ(*trusted, "timestamp:7");
    // Same length, one letter changed, so the refusal can only come from the content.
    EXPECT_FALSE(verify_minisign(*key, keys.sign("release", prehash), "releasf").has_value());
  }
}

}  // namespace updater_test
}  // namespace zelmo::webview::plugins
