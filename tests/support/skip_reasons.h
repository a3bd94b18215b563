// Why a test, or part of one, does not run in the Windows build (under Wine). A test that leaves
// a part out ends with GTEST_SKIP() and the reason, so that what was not checked is never
// counted as passed.
#pragma once

namespace tessaroll::testing {

inline constexpr const char* SKIP_LINKS =
    "symbolic links left out: Wine 8 cannot make them (CreateSymbolicLinkW creates nothing); the "
    "Windows rules for links and junctions are tested in windows_platform_tests";

inline constexpr const char* SKIP_FIFOS =
    "FIFOs and device files left out: Windows folders cannot hold them";

inline constexpr const char* SKIP_BYTE_NAMES =
    "names that are not UTF-8 are bytes on Linux only: Windows names are UTF-16, and a name with "
    "an unpaired surrogate is tested in windows_platform_tests (Environment.*)";

inline constexpr const char* SKIP_ICO_PLUGIN =
    "the window icon left out: this Qt has no image-format plugin that reads the .ico beside the "
    "test program";

}  // namespace tessaroll::testing
