// plugin:updater. The manifest and the package are read whole into memory
// and checked there: an unverified package never reaches the disk, so no
// half-checked or tampered file can be left behind to be run.

#include "webview/plugins/updater_plugin.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/try.hpp"
#include "config/test_endpoints.hpp"
#include "net/network.hpp"
#include "net/request.hpp"
#include "platform/folders.hpp"

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each download is held in memory before it is checked, so every fetch gets a ceiling: 1 MiB for
// the manifest, 16 KiB for its signature file and 1 GiB for the package.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
constexpr std::size_t kMaxSignatureBytes = 16 * 1024;
constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;
constexpr std::string_view kChannelPrefix = "updater:download:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Check and download share this lane; install makes no network request and is registered as a
// blocking command instead.
constexpr commands::TransferLane kUpdaterLane{"updater", 1};

// Walks the bytes from last to first, so an id stored as 01 02 03 04 05 06 07 08 reads
// "0807060504030201". Used in the message about a signature made with another key.
std::string key_id_text(const std::array<unsigned char, 8>& id) {
  // minisign prints the id as the little-endian number it is.
  std::string out;
  // Two hex digits and the terminating zero that snprintf writes.
  char digits[3];
  for (int i = 7; i >= 0; --i) {
    std::snprintf(digits, sizeof digits, "%02X", id[static_cast<std::size_t>(i)]);
    out += digits;
  }
  return out;
}

// Splits at '\n' and drops one '\r' before it, so "a\r\nb\n" gives "a" and "b": a final newline
// adds no empty line, while a blank line in the middle is kept as an empty entry. The views point
// into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Decodes one base64 line of a key or signature file. Spaces and tabs at its end are dropped
// first; nothing is returned when the rest does not decode.
std::optional<std::vector<unsigned char>> decode(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return base::bytes_from_base64(text);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first Content-Length header decides; names are compared in lower case because HTTP header
// names are case-insensitive. The value only feeds the page's "Started" event, while the size
// limit is enforced on the body itself.
std::optional<std::uint64_t> content_length(const platform::HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (lower(name) != "content-length") continue;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a bad length.
    errno = 0;
    unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    // Refuses an overflow, a value without digits, and trailing text such as "123abc".
    if (errno != 0 || end == value.c_str() || *end != '\0') return std::nullopt;
    return length;
  }
  return std::nullopt;
}

// One GET, its body handed to `chunk` piece by piece; a status of 400 or
// more fails with the status.
std::expected<void, std::string> fetch(const net::Network& network, const std::string& url, std::size_t max_bytes,
                                       const std::function<void(const platform::HttpResponseHead&)>& head_seen,
                                       const std::function<void(std::string_view)>& chunk) {
  net::Request request{.url = url};
  // Separate limits for connecting, for the answer's head and for a stall in the body. A large
  // package on a slow line may therefore take longer than any one of them, as long as data keeps
  // coming.
  request.connect_timeout = std::chrono::seconds(30);
  request.head_timeout = std::chrono::seconds(60);
  request.silence_limit = std::chrono::seconds(60);
  auto transfer = ZELMO_TRY(net::start(network, std::move(request)));
  auto head = ZELMO_TRY(transfer->wait_head());
  // Tested before `head_seen` runs, so an error answer causes no "Started" event and its body is
  // not taken for a manifest or package.
  if (head.status >= 400)
    return std::unexpected("the release server answered " + std::to_string(head.status) + " for " + url);
  if (head_seen) head_seen(head);
  // The callback asks for more after every piece, so reading ends with the body, a failure or
  // `max_bytes`.
  auto read = net::read_body_into(*transfer, max_bytes, [&](std::string_view piece) {
    chunk(piece);
    return net::ChunkVerdict::more;
  });
  if (!read) {
    if (read.error().kind == net::BodyFailure::Kind::too_large)
      return std::unexpected("the release server sent more than expected for " + url);
    return std::unexpected(read.error().reason);
  }
  return {};
}

// Collects the body of a small text file; when the fetch fails, the part already received is
// discarded and the error returned.
std::expected<std::string, std::string> fetch_text(const net::Network& network, const std::string& url,
                                                   std::size_t max_bytes) {
  std::string body;
  ZELMO_TRY(fetch(network, url, max_bytes, nullptr, [&](std::string_view piece) { body.append(piece); }));
  return body;
}

// "2.5.8" or "v2.5.8".
std::optional<config::SemanticVersion> version_of(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  config::SemanticVersion version;
  if (!config::parse_semantic_version(text, version)) return std::nullopt;
  return version;
}

// Compares major, then minor, then patch as numbers: 2.10.0 is newer than 2.9.9, and equal
// versions are not newer, so the running release is not offered again.
bool newer(const config::SemanticVersion& a, const config::SemanticVersion& b) {
  return std::tie(a.major, a.minor, a.patch) > std::tie(b.major, b.minor, b.patch);
}

// The last path segment of the package URL, kept to safe characters.
std::string package_file_name(std::string_view url, std::string_view version) {
  // The query and fragment go first, since they may contain slashes: a path ending in
  // "/a/pkg-1.2.AppImage?x=1/2" gives "pkg-1.2.AppImage". Without either, `cut` is npos and substr
  // keeps the whole URL.
  auto cut = url.find_first_of("?#");
  url = url.substr(0, cut);
  auto slash = url.rfind('/');
  std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
  // A leading dot is refused, which rules out hidden files as well as "." and "..".
  bool safe = !name.empty() && name.front() != '.';
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    safe = safe && ok;
  }
  // One unsuitable character rejects the whole name rather than being replaced; version 2.5.8 then
  // gives "zelmo-2.5.8.update".
  return safe ? name : "zelmo-" + std::string(version) + ".update";
}

// Writes `bytes` to `target` through a new file beside it, renamed over it
// at the end, so that the target is either the old file or the new one.
std::expected<void, std::string> write_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
  // The temporary file sits in the target's own folder because rename is atomic only within one
  // filesystem.
  fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
  // mkstemp replaces the X's in this buffer with the name it created, so from here on `pattern`,
  // not `temporary`, names the file.
  std::string pattern = temporary.string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected("cannot write in " + target.parent_path().string() + ": " + std::strerror(errno));
  auto fail = [&](std::string what) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(pattern.c_str());
    return std::unexpected(what + " " + target.string() + ": " + std::strerror(errno));
  };
  // mkstemp creates the file as 0600; fchmod then sets exactly `mode`, which the process umask
  // does not reduce.
  if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  std::size_t written = 0;
  // write may take fewer bytes than offered, so the loop goes on from what was accepted; an
  // interrupted call is simply repeated.
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    written += static_cast<std::size_t>(n);
  }
  // The contents must be on disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fsync(fd) != 0) return fail("cannot write");
  if (::close(fd) != 0) {
    ::unlink(pattern.c_str());
    return std::unexpected("cannot write " + target.string() + ": " + std::strerror(errno));
  }
  if (::rename(pattern.c_str(), target.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    int error = errno;
    ::unlink(pattern.c_str());
    return std::unexpected("cannot replace " + target.string() + ": " + std::strerror(error));
  }
  return {};
}

// The release found by the last successful check. `version` is the manifest's own text, so it may
// begin with "v".
struct Offer {
  std::string version;
  std::string url;
  std::string signature;  // the package's minisign signature file
  // Empty until download has verified the package and written it; install refuses an offer without
  // it.
  std::optional<fs::path> saved;  // once downloaded and verified
};

// Holds a single offer, moved on by three calls: check creates it, download fills in `saved`,
// install reads it. The page refers to it by `rid`. The mutex is held only while the offer is
// copied or changed, not during network or disk work, so an offer can be replaced while a download
// of it is still running.
class Updater {
 public:
  explicit Updater(UpdaterOptions options) : options_(std::move(options)) {}

  std::expected<Json, std::string> check(const net::Network& network) {
    ZELMO_TRY(check_update_url(options_.manifest_url, options_.test_base));
    // The key is read before anything is fetched, so a misconfigured key fails without a request.
    auto key = ZELMO_TRY(trusted_key());
    auto manifest_text = ZELMO_TRY(fetch_text(network, options_.manifest_url, kMaxManifestBytes));
    auto signature = fetch_text(network, options_.manifest_url + ".sig", kMaxSignatureBytes);
    if (!signature) return std::unexpected("The update manifest has no signature: " + signature.error());
    // The signature covers the exact bytes received, so it is checked on the raw text before
    // parsing; no field of the manifest is used until it passes.
    if (auto verified = verify_minisign(key, *signature, manifest_text); !verified)
      return std::unexpected("The update manifest was refused: " + verified.error());

    // With exceptions turned off, a syntax error gives a discarded value, which is not an object
    // either, so the next test catches both cases.
    Json manifest = Json::parse(manifest_text, nullptr, false);
    if (!manifest.is_object()) return std::unexpected(std::string("The update manifest is not a JSON object"));
    // A missing field and one that is not a string both read as empty. An empty `url` is then
    // refused by check_update_url, and an empty `signature` by the test on the decoded text.
    auto text_of = [&](const Json& object, const char* key) {
      auto it = object.find(key);
      return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string version_text = text_of(manifest, "version");
    auto offered = version_of(version_text);
    auto current = version_of(options_.current_version);
    if (!offered || !current) return std::unexpected("The update manifest names no valid version: " + version_text);
    // Null tells the page there is nothing newer. An offer from an earlier check stays valid in
    // that case.
    if (!newer(*offered, *current)) return Json(nullptr);

    // The entry is tested with contains() first, because operator[] on a non-const JSON object
    // would insert a missing key.
    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(options_.platform) ||
        !(*platforms)[options_.platform].is_object())
      return std::unexpected("The update has no package for " + options_.platform);
    const Json& entry = (*platforms)[options_.platform];
    std::string url = text_of(entry, "url");
    // Being signed does not exempt the package URL: it must meet the same HTTPS rule as the
    // manifest's.
    ZELMO_TRY(check_update_url(url, options_.test_base));
    // The manifest holds the package's whole signature file in base64, since that file has several
    // lines. It is decoded here once and kept as text for verify_minisign.
    auto package_signature = base::from_base64(text_of(entry, "signature"));
    if (!package_signature || package_signature->empty())
      return std::unexpected(std::string("The update's package signature is not valid base64"));

    std::lock_guard lock(mutex_);
    // Each offer gets a new number, so a `rid` from an earlier check is refused by offer_of from
    // now on.
    rid_ = next_rid_++;
    // `saved` starts empty even if the same version was downloaded under an earlier offer; it has
    // to be downloaded again.
    offer_ = Offer{version_text, url, *package_signature, std::nullopt};
    // "date" and "body" pass on whatever JSON the manifest has under "pub_date" and "notes", or
    // null when absent.
    Json answer = {{"rid", rid_},
                   {"currentVersion", options_.current_version},
                   {"version", version_text},
                   {"date", manifest.contains("pub_date") ? manifest["pub_date"] : Json(nullptr)},
                   {"body", manifest.contains("notes") ? manifest["notes"] : Json(nullptr)},
                   {"rawJson", manifest}};
    return answer;
  }

  std::expected<void, std::string> download(const net::Network& network, std::uint32_t rid,
                                            const std::function<void(Json)>& send) {
    // A copy, so a check that replaces the offer meanwhile cannot mix one release's URL with
    // another's signature.
    auto offer = ZELMO_TRY(offer_of(rid));
    auto key = ZELMO_TRY(trusted_key());
    std::string bytes;
    ZELMO_TRY(fetch(
        network, offer.url, kMaxPackageBytes,
        [&](const platform::HttpResponseHead& head) {
          Json data = Json::object();
          // Without a usable length, "data" stays an empty object and the page has no total to
          // measure progress against.
          if (auto length = content_length(head.headers)) data["contentLength"] = *length;
          send({{"event", "Started"}, {"data", data}});
        },
        [&](std::string_view piece) {
          bytes.append(piece);
          // "chunkLength" is the size of this piece, not a running total; the page has to add them
          // up.
          send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
        }));
    // Says only that the whole body has arrived. Whether the package was accepted is told by the
    // command's own result, after the signature check and the write.
    send({{"event", "Finished"}});
    if (auto verified = verify_minisign(key, offer.signature, bytes); !verified)
      return std::unexpected("The downloaded update was refused and not kept: " + verified.error());

    std::error_code error;
    // The error is not examined here: if the folder is still missing, write_atomically fails on it
    // and reports that.
    fs::create_directories(options_.download_folder, error);
    fs::path saved = options_.download_folder / package_file_name(offer.url, offer.version);
    ZELMO_TRY(write_atomically(saved, bytes, 0600));
    std::lock_guard lock(mutex_);
    // Another check may have replaced the offer during the download. The file then stays on disk,
    // but the new offer is not marked as downloaded.
    if (rid_ == rid && offer_) offer_->saved = saved;
    return {};
  }

  std::expected<Json, std::string> install(std::uint32_t rid) {
    auto offer = ZELMO_TRY(offer_of(rid));
    if (!offer.saved) return std::unexpected(std::string("The update has not been downloaded"));
    const fs::path saved = *offer.saved;
    // An ordinary answer, not an error: the page learns where the verified package lies so that
    // the user can install it by hand.
    auto not_available = [&] {
      return Json{{"installed", false},
                  {"savedTo", saved.string()},
                  {"message", "Automatic install is not available for this installation; the verified package "
                              "was saved to " + saved.string()}};
    };
    if (!options_.installed_package) return not_available();
    // The file itself, where a link to it points.
    std::error_code error;
    // Links are resolved because renaming over a symbolic link would replace the link and leave
    // the program file behind it unchanged.
    fs::path target = fs::canonical(*options_.installed_package, error);
    struct stat info {};
    // The folder must be writable because the replacement is created there and renamed. The rename
    // itself would not need a writable target, but a file set read-only is left alone.
    if (error || ::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0 ||
        ::access(target.parent_path().c_str(), W_OK) != 0)
      return not_available();

    // Read back what was verified; the saved file is the user's own (0600).
    std::string bytes;
    {
      std::FILE* file = std::fopen(saved.c_str(), "rb");
      if (!file) return std::unexpected("cannot read " + saved.string() + ": " + std::strerror(errno));
      char buffer[1 << 16];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
      std::fclose(file);
    }
    // Checked again: the cached file may have been changed since.
    auto key = ZELMO_TRY(trusted_key());
    // The check runs on the bytes in memory, and those same bytes are written below, so a later
    // change to the saved file cannot reach the installed one.
    if (auto verified = verify_minisign(key, offer.signature, bytes); !verified)
      return std::unexpected("The saved update no longer verifies: " + verified.error());
    // Keeps the old file's permission bits and adds read, write and execute for the owner, since
    // the package must be runnable: 0644 becomes 0744. The rename gives the name to a new file, so
    // a program running from the old one keeps its contents.
    ZELMO_TRY(write_atomically(target, bytes, (info.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR));
    return Json{{"installed", true}};
  }

 private:
  // Two layers of base64: the option encodes the whole key file, and the key line inside that file
  // is base64 again. It is decoded on each use, so a bad key shows up as the error of that call.
  std::expected<MinisignKey, std::string> trusted_key() const {
    auto text = base::from_base64(options_.pubkey);
    if (!text) return std::unexpected(std::string("the configured update key is not valid base64"));
    return parse_minisign_public_key(*text);
  }

  // Returns a copy, so callers go on without the lock. Before the first offer, `offer_` is empty
  // and every `rid` is refused, including 0.
  std::expected<Offer, std::string> offer_of(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    if (!offer_ || rid != rid_) return std::unexpected(std::string("no such update; check for updates again"));
    return *offer_;
  }

  // Not changed after construction, so it is read without the lock.
  UpdaterOptions options_;
  // Guards the three members below.
  std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::uint32_t rid_ = 0;
  std::optional<Offer> offer_;
};

}  // namespace

// The first line that is neither blank nor the untrusted comment is taken as the key, and whatever
// follows it is ignored.
std::expected<MinisignKey, std::string> parse_minisign_public_key(std::string_view text) {
  auto lines = lines_of(text);
  std::optional<std::vector<unsigned char>> bytes;
  for (auto line : lines) {
    if (line.empty() || line.starts_with("untrusted comment:")) continue;
    bytes = decode(line);
    break;
  }
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, which gives the
  // offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected(std::string("the update key is not a minisign Ed25519 public key"));
  MinisignKey key;
  std::memcpy(key.id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

std::expected<std::string, std::string> verify_minisign(const MinisignKey& key, std::string_view signature_file,
                                                        std::string_view message) {
  // sodium_init answers 1 when the library is already set up, so it can be called on every check;
  // only a negative result is a failure.
  if (sodium_init() < 0) return std::unexpected(std::string("the signature library cannot start"));
  auto lines = lines_of(signature_file);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("the signature is not a minisign signature"));
  auto signature = decode(lines[1]);
  auto global = decode(lines[3]);
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature. The global signature
  // is a bare 64 bytes. With the sizes settled here, the fixed offsets below stay in range.
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return std::unexpected(std::string("the signature is not a minisign signature"));
  std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  if (algorithm != "Ed" && algorithm != "ED")
    return std::unexpected(std::string("the signature uses an unknown algorithm"));
  std::array<unsigned char, 8> id{};
  std::memcpy(id.data(), signature->data() + 2, 8);
  // Comparing ids first gives a message that names both keys; otherwise a file signed with another
  // key would just look altered.
  if (id != key.id)
    return std::unexpected("the signature was made with key " + key_id_text(id) + ", not with the trusted key " +
                           key_id_text(key.id));
  const unsigned char* sig = signature->data() + 10;
  bool good;
  // "ED" signs the 64-byte BLAKE2b hash of the message, "Ed" the message itself. Trying one form
  // on the other's signature would fail.
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    good = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.key.data()) == 0;
  }
  if (!good) return std::unexpected(std::string("the signature does not match the signed file"));
  std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed directly by the comment's text,
  // without the "trusted comment: " prefix or the line end. For the line "trusted comment: abc"
  // that is 64 + 3 = 67 bytes.
  std::string covered(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  covered.append(trusted);
  if (crypto_sign_verify_detached(global->data(), reinterpret_cast<const unsigned char*>(covered.data()),
                                  covered.size(), key.key.data()) != 0)
    return std::unexpected(std::string("the signature's trusted comment was altered"));
  return std::string(trusted);
}

// Used for the manifest's address and for the package's, so both follow one rule.
std::expected<void, std::string> check_update_url(std::string_view url, const std::optional<std::string>& test_base) {
  if (url.empty()) return std::unexpected(std::string("This run has no update address"));
  if (url.starts_with("https://") && url.size() > 8) return {};
  // The base must end where the URL ends or where a '/' follows. A plain prefix test would let a
  // base ending in ":80" also match a URL that goes on as ":8080/x".
  if (test_base && test_base->starts_with("http://") && url.starts_with(*test_base) &&
      (url.size() == test_base->size() || url[test_base->size()] == '/'))
    return {};
  return std::unexpected("Updates are only fetched over HTTPS, not from " + std::string(url));
}

UpdaterOptions updater_options(const config::UpdaterConfig& config) {
  UpdaterOptions options;
  // Only the first endpoint is used. With none configured the manifest URL stays empty, and check
  // answers that this run has no update address.
  if (!config.endpoints.empty()) options.manifest_url = config.endpoints.front();
  options.pubkey = config.pubkey;
  options.test_base = config::test_endpoint("updater");
  options.current_version = std::string(config::kVersion);
  if (auto cache = platform::app_cache_folder()) options.download_folder = *cache;
  else options.download_folder = platform::temp_folder() / config::kIdentifier;
  // An AppImage is the one installation that is a single file.
  if (const char* image = std::getenv("APPIMAGE"); image && image[0] == '/') {
    std::error_code error;
    // If the path is not a regular file, `installed_package` stays empty and install only reports
    // where the package was saved.
    if (fs::is_regular_file(image, error)) options.installed_package = fs::path(image);
  }
  return options;
}

void register_updater_plugin(commands::CommandTable& table, UpdaterOptions options) {
  // The three handlers share this one object, so a `rid` given out by check is known to download
  // and install. It lives as long as one of them does.
  auto updater = std::make_shared<Updater>(std::move(options));

  table.add(
      "plugin:updater|check", commands::Transfer{kUpdaterLane},
      [updater](commands::AppHandle& app) { return updater->check(net::network_of(app)); }, commands::AppArg{});

  table.add(
      "plugin:updater|download", commands::Transfer{kUpdaterLane},
      [updater](std::uint32_t rid, std::string on_event, commands::AppHandle& app) -> std::expected<void, std::string> {
        // The events go to a name the page listens on, kept apart from every
        // name another part of the program hears.
        if (!on_event.starts_with(kChannelPrefix) || !commands::EventHub::valid_event_name(on_event))
          return std::unexpected("onEvent must be an event name under " + std::string(kChannelPrefix));
        commands::EventHub& events = app.events();
        // The callback refers to `events` and `on_event` by reference. That holds because download
        // runs to its end within this call and does not keep the callback.
        return updater->download(net::network_of(app), rid, [&](Json event) { events.emit(on_event, event); });
      },
      commands::Arg<std::uint32_t>{"rid"}, commands::Arg<std::string>{"onEvent"}, commands::AppArg{});

  // Needs no app handle: it works from the stored offer and the files on disk.
  table.add(
      "plugin:updater|install", commands::CommandKind::Blocking,
      [updater](std::uint32_t rid) { return updater->install(rid); }, commands::Arg<std::uint32_t>{"rid"});
}

}  // namespace zelmo::webview::plugins
