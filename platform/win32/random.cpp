/*
 * Fills a byte span from the Windows CNG system-preferred generator in pieces, throwing
 * std::system_error with the NTSTATUS in its message when a call fails.
 */
#include "platform/random.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/win32.h"
// bcrypt.h after windows.h
#include <bcrypt.h>

namespace tessaroll::platform {

void fill_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Each call takes a ULONG count, so a span is filled in pieces of at most 2^30 bytes; an empty
    // span makes no call.
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1U << 30));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done),
                                              chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      // An NTSTATUS is no Win32 error code; keep it in the message.
      char what[48];
      std::snprintf(what, sizeof what, "BCryptGenRandom: status 0x%08lx",
                    static_cast<unsigned long>(status));
      // Bytes from earlier pieces stay written when a later piece fails.
      throw std::system_error(std::make_error_code(std::errc::io_error), what);
    }
    done += chunk;
  }
}

}  // namespace tessaroll::platform
