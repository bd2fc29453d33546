#pragma once
// Where the outside services are looked for in a test run. The one switch for
// that is `ZELMO_TEST_ENDPOINTS=<file>`: a JSON object of service name to base
// URL on this machine, read once at start (src/main.cpp) before any thread
// asks; without it every service keeps its real address. The page gets the
// same object with its bridge script (`metadata.testEndpoints`, read by
// ui/src/bridge/endpoints.ts).
//
// An endpoint only says where a service is looked for. Every connection still
// passes the address rules (src/platform/address_rules.hpp): a loopback
// endpoint is reached only where the user allows sources on this machine, as
// any loopback source is, and nothing the page may reach is widened.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::config {

using TestEndpoints = std::map<std::string, std::string, std::less<>>;

// Each value must be an http or https URL of 127.0.0.1 (any 127.x.y.z),
// [::1] or localhost, without user info, query or fragment; a trailing "/" is
// dropped so that a path can be appended. The error names the entry.
std::expected<TestEndpoints, std::string> parse_test_endpoints(std::string_view text);

// Errors: "ZELMO_TEST_ENDPOINTS: cannot read {file}", "ZELMO_TEST_ENDPOINTS:
// {file}: {what is wrong}".
std::expected<TestEndpoints, std::string> read_test_endpoints(const std::filesystem::path& file);

// The endpoints of this process; set once at start, before any other thread.
void set_test_endpoints(TestEndpoints endpoints);
const TestEndpoints& test_endpoints();

// The test's base URL of `service`, if the run has one.
std::optional<std::string> test_endpoint(std::string_view service);

// The base URL to use for `service`: the test's one, else `real_base`.
std::string endpoint_for(std::string_view service, std::string_view real_base);

}  // namespace zelmo::config
