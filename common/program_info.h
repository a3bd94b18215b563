// Fixed values of the program. The web host and the support address are build settings
// (CMake cache variables TESSAROLL_WEB_HOST and TESSAROLL_SUPPORT_ADDRESS).
#pragma once

#include <string>
#include <string_view>

namespace tessaroll {

inline constexpr std::string_view VERSION = "2026.08.17.11";

inline constexpr std::string_view WEB_HOST = TESSAROLL_WEB_HOST;
inline constexpr std::string_view SUPPORT_ADDRESS = TESSAROLL_SUPPORT_ADDRESS;

// The product page; the trailing slash belongs to it.
inline constexpr std::string_view PRODUCT_PATH = "/velmora-software/Tessaroll/";

inline const std::string PRODUCT_URL =
    "https://" + std::string(WEB_HOST) + std::string(PRODUCT_PATH);
inline const std::string REPORT_URL =
    "mailto:" + std::string(SUPPORT_ADDRESS) + "?subject=Tessaroll%20Fehlerbericht";

}  // namespace tessaroll
