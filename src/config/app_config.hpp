#pragma once
// The application's identity, fixed at build time.

#include <string_view>

namespace zelmo::config {

inline constexpr std::string_view kProductName = "Vantrel";
inline constexpr std::string_view kVersion = "2.5.7";
inline constexpr std::string_view kIdentifier = "com.vantrel.player";
inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace zelmo::config
