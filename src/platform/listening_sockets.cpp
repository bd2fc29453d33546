#include "platform/listening_sockets.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace zelmo::platform {

namespace {

constexpr std::string_view kListenState = "0A";

// The inodes of the sockets among the process's descriptors.
std::expected<std::set<std::string>, std::string> socket_inodes(pid_t pid) {
  std::error_code ec;
  std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", ec);
  if (ec) return std::unexpected("cannot read the descriptors of process " + std::to_string(pid) + ": " + ec.message());
  std::set<std::string> inodes;
  for (const auto& entry : fds) {
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec) continue;  // closed meanwhile
    std::string text = target.string();
    if (text.starts_with("socket:[") && text.ends_with(']')) inodes.insert(text.substr(8, text.size() - 9));
  }
  return inodes;
}

// The kernel's hexadecimal "address:port": the address in the order its
// bytes lie in memory, read as 32-bit words of this machine.
bool decode(std::string_view text, bool v6, ListeningAddress& out) {
  auto colon = text.find(':');
  std::size_t digits = v6 ? 32 : 8;
  if (colon != digits) return false;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t word = 0; word < digits / 8; ++word) {
    std::uint32_t value = 0;
    auto part = std::string(text.substr(word * 8, 8));
    try {
      value = static_cast<std::uint32_t>(std::stoul(part, nullptr, 16));
    } catch (const std::exception&) {
      return false;
    }
    std::memcpy(bytes.data() + word * 4, &value, 4);
  }
  unsigned long port = 0;
  try {
    port = std::stoul(std::string(text.substr(colon + 1)), nullptr, 16);
  } catch (const std::exception&) {
    return false;
  }
  char shown[INET6_ADDRSTRLEN] = {};
  if (!::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), shown, sizeof shown)) return false;
  out.address = shown;
  out.port = static_cast<std::uint16_t>(port);
  if (!v6) {
    out.loopback = bytes[0] == 127;
  } else {
    static constexpr std::array<unsigned char, 16> kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                  bytes[10] == 0xFF && bytes[11] == 0xFF;
    out.loopback = bytes == kLoopback6 || (mapped && bytes[12] == 127);
  }
  return true;
}

void read_table(const std::filesystem::path& file, bool v6, const std::set<std::string>& inodes,
                std::vector<ListeningAddress>& out) {
  std::ifstream table(file);
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    if (state != kListenState || !inodes.contains(inode)) continue;
    ListeningAddress address;
    if (decode(local, v6, address)) out.push_back(std::move(address));
  }
}

}  // namespace

std::string endpoint_text(const ListeningAddress& address) {
  bool v6 = address.address.find(':') != std::string::npos;
  return (v6 ? "[" + address.address + "]" : address.address) + ":" + std::to_string(address.port);
}

std::expected<std::vector<ListeningAddress>, std::string> listening_tcp_addresses(pid_t pid) {
  auto inodes = socket_inodes(pid);
  if (!inodes) return std::unexpected(inodes.error());
  std::vector<ListeningAddress> found;
  // The process's own view: its network namespace may not be this one.
  auto net = std::filesystem::path("/proc") / std::to_string(pid) / "net";
  read_table(net / "tcp", false, *inodes, found);
  read_table(net / "tcp6", true, *inodes, found);
  return found;
}

}  // namespace zelmo::platform
