#pragma once
// The companion page a phone opens at "/" and "/remote". It is held in the
// executable and sent unchanged on every request; the page reads its own
// `token` parameter from its address.

#include <string_view>

namespace zelmo::remote {

// Until the companion page is built, a small page that says so.
std::string_view remote_page();

}  // namespace zelmo::remote
