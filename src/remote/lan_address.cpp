/*
 * Tries the probes in order, takes the first source address that is neither loopback nor
 * unspecified, and falls back to loopback; the URL builders then join such an address with a port
 * and the token.
 */
#include "remote/lan_address.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace zelmo::remote {

namespace asio = boost::asio;
using udp = asio::ip::udp;

std::vector<ProbeTarget> default_probe_targets() {
  return {{"1.1.1.1", 80}, {"8.8.8.8", 80}, {"192.168.0.1", 80}, {"10.0.0.1", 80}, {"172.16.0.1", 80}};
}

std::optional<std::string> probe_source_address(const ProbeTarget& target) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address_v4(target.address, ec);
  if (ec) return std::nullopt;
  asio::io_context io;
  udp::socket socket(io);
  // Each step runs only while the error code is clear, so one check after the last covers them
  // all.
  socket.open(udp::v4(), ec);
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (!ec) socket.connect(udp::endpoint(address, target.port), ec);
  if (ec) return std::nullopt;
  auto local = socket.local_endpoint(ec);
  if (ec) return std::nullopt;
  return local.address().to_string();
}

bool is_lan_candidate(std::string_view address) {
  return address != kLoopbackAddress && address != "0.0.0.0";
}

std::string detect_lan_ip(const std::vector<ProbeTarget>& probes) {
  for (const auto& probe : probes) {
    auto address = probe_source_address(probe);
    if (address && is_lan_candidate(*address)) return *address;
  }
  return std::string(kLoopbackAddress);
}

// The token goes in without percent-encoding, so it must hold only characters that stand for
// themselves in a query: query_parameter reads "+" as a space.
std::string remote_url(std::string_view address, std::uint16_t port, std::string_view token) {
  return "http://" + std::string(address) + ":" + std::to_string(port) + "/remote?token=" + std::string(token);
}

std::vector<std::string> remote_urls(std::string_view lan_address, std::uint16_t port, std::string_view token) {
  std::vector<std::string> urls;
  // A loopback address gives one URL, not the same one twice.
  if (lan_address != kLoopbackAddress) urls.push_back(remote_url(lan_address, port, token));
  urls.push_back(remote_url(kLoopbackAddress, port, token));
  return urls;
}

}  // namespace zelmo::remote
