/*
 * Reads service base URLs for a test run from a JSON object, checks that they point at this
 * machine, and serves them to the rest of the program. read_test_endpoints loads the file,
 * parse_test_endpoints puts each entry through refusal, and the result takes effect only once
 * set_test_endpoints stores it. One map per process then answers test_endpoint and endpoint_for.
 */
#include "config/test_endpoints.hpp"

#include <charconv>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/json_limits.hpp"

namespace zelmo::config {
namespace {

// No lock guards this map, and test_endpoints hands out a reference to it, so replacing it while
// others read would be a race.
TestEndpoints& endpoints_of_process() {
  static TestEndpoints endpoints;
  return endpoints;
}

// 127.x.y.z in the plain dotted form only: the spellings resolvers also take
// ("127.1", "2130706433") have no place in a file a test writes.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    unsigned value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character that is no digit, so the end test is what refuses
    // "1x"; an empty part comes from "127..0.1" or a trailing dot.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  // "127.1" arrives here with 2 parts.
  return parts == 4;
}

// Why `url` cannot be a test endpoint, or nothing.
std::optional<std::string> refusal(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://"))
    rest = url.substr(7);
  else if (url.starts_with("https://"))
    rest = url.substr(8);
  else
    return "not an http or https URL";
  // The whole rest is searched, so an "@" in the path is refused as well.
  if (rest.find_first_of("?#@") != std::string_view::npos) return "a base URL has no user, query or fragment";
  std::string_view authority = rest.substr(0, rest.find('/'));
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "not a URL";
    host = authority.substr(0, close + 1);
    // Whatever follows the bracket counts as port text, so "[::1]x" fails below for want of a
    // colon.
    port = authority.substr(close + 1);
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    // The colon stays in port: "localhost:8080" splits into "localhost" and ":8080", and a bare
    // ":" is then refused for having no digits.
    port = authority.substr(colon);
  }
  if (!port.empty()) {
    unsigned number = 0;
    auto digits = port.substr(1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (!port.starts_with(":") || digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        number == 0 || number > 65535)
      return "not a port: " + std::string(port);
  }
  if (host != "localhost" && host != "[::1]" && !is_loopback_ipv4(host))
    return "not an address on this machine (127.0.0.1, [::1] or localhost)";
  return std::nullopt;
}

}  // namespace

std::expected<TestEndpoints, std::string> parse_test_endpoints(std::string_view text) {
  // A list of a few services; a megabyte is far beyond any.
  auto parsed = base::parse_json(text, {.max_bytes = 1024 * 1024});
  if (!parsed) return std::unexpected(base::refusal_text(parsed.error(), "not valid JSON"));
  const nlohmann::json& json = *parsed;
  if (!json.is_object()) return std::unexpected(std::string("not a JSON object of service name to base URL"));
  TestEndpoints endpoints;
  for (const auto& [service, value] : json.items()) {
    if (service.empty()) return std::unexpected(std::string("a service without a name"));
    if (!value.is_string()) return std::unexpected("\"" + service + "\": not a text");
    std::string url = value.get<std::string>();
    // The first bad entry refuses the whole text. An accepted URL has a host, so the trimming that
    // follows cannot eat into the scheme; a path of "/api//" is kept as "/api".
    if (auto why = refusal(url)) return std::unexpected("\"" + service + "\": " + *why + ": " + url);
    while (url.ends_with('/')) url.pop_back();
    endpoints.emplace(service, std::move(url));
  }
  return endpoints;
}

std::expected<TestEndpoints, std::string> read_test_endpoints(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("ZELMO_TEST_ENDPOINTS: cannot read " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto endpoints = parse_test_endpoints(text);
  // The parser names only the entry; the file is added here.
  if (!endpoints) return std::unexpected("ZELMO_TEST_ENDPOINTS: " + file.string() + ": " + endpoints.error());
  return endpoints;
}

void set_test_endpoints(TestEndpoints endpoints) { endpoints_of_process() = std::move(endpoints); }

const TestEndpoints& test_endpoints() { return endpoints_of_process(); }

std::optional<std::string> test_endpoint(std::string_view service) {
  const TestEndpoints& endpoints = endpoints_of_process();
  if (auto it = endpoints.find(service); it != endpoints.end()) return it->second;
  return std::nullopt;
}

// real_base is returned as it stands, without the trimming that test URLs get.
std::string endpoint_for(std::string_view service, std::string_view real_base) {
  return test_endpoint(service).value_or(std::string(real_base));
}

}  // namespace zelmo::config
