#pragma once
// The companion page a phone opens at "/" and "/remote". It is held in the
// executable and sent unchanged on every request; the page reads its own
// `token` parameter from its address.

#include <string_view>

namespace zelmo::remote {

// The built page's key in the embedded interface.
inline constexpr std::string_view kRemotePageAsset = "/remote/index.html";

// The embedded companion page, decoded on first use.
std::string_view remote_page();

}  // namespace zelmo::remote
