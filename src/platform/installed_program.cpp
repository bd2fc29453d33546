#include "platform/installed_program.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <ctime>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace zelmo::platform {

namespace fs = std::filesystem;

namespace {

// A digest record is one line of 64 hex digits.
constexpr std::size_t kMostRecordBytes = 256;
// The kernel stamps change times from a coarse clock: a write right after a
// check may leave the same time. A check is remembered only for files whose
// last change is older than this.
constexpr time_t kSettledSeconds = 2;

// What a file looked like when it was checked; a write changes its change
// time, which no program can set back.
struct Seen {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const Seen& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::optional<Seen> seen(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Seen{info.st_dev, info.st_ino, info.st_size, info.st_ctim};
}

bool settled(const Seen& file) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return file.changed.tv_sec + kSettledSeconds < now.tv_sec;
}

std::optional<std::string> recorded_digest(const fs::path& program) {
  std::ifstream in(installed_digest_path(program), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  text.resize(kMostRecordBytes);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.size() != 64) return std::nullopt;
  return text;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
};

Sha256::Sha256() : context_(new Context) { EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr); }

Sha256::~Sha256() {
  EVP_MD_CTX_free(context_->md);
  delete context_;
}

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()); }

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

std::optional<std::string> file_sha256(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Sha256 sha;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    sha.update(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return sha.hex();
}

fs::path installed_digest_path(const fs::path& program) {
  fs::path record = program;
  record += ".sha256";
  return record;
}

std::expected<void, std::string> record_installed_digest(const fs::path& program, std::string_view digest) {
  const fs::path record = installed_digest_path(program);
  fs::path temp = record;
  temp += ".tmp";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string line = std::string(digest) + "\n";
  bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), record.c_str()) != 0) {
    if (written) error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }
  return {};
}

bool installed_copy_intact(const fs::path& program) {
  static std::mutex mutex;
  static std::optional<std::pair<Seen, Seen>> last_intact;
  static fs::path last_program;
  auto program_seen = seen(program);
  auto record_seen = seen(installed_digest_path(program));
  if (!program_seen || !record_seen) return false;
  {
    std::lock_guard lock(mutex);
    if (last_intact && last_program == program && last_intact->first == *program_seen &&
        last_intact->second == *record_seen)
      return true;
  }
  auto recorded = recorded_digest(program);
  auto digest = file_sha256(program);
  if (!recorded || !digest || *recorded != *digest) return false;
  // Taken again: a file changed while it was read is judged next time.
  if (seen(program) != program_seen || seen(installed_digest_path(program)) != record_seen) return false;
  if (!settled(*program_seen) || !settled(*record_seen)) return true;
  std::lock_guard lock(mutex);
  last_intact = std::pair{*program_seen, *record_seen};
  last_program = program;
  return true;
}

}  // namespace zelmo::platform
