// The view flag with which the Windows registry opens a key.
#pragma once

#include "platform/registry.h"
#include "platform/win32/win32.h"

namespace tessaroll::platform::win32 {

// The flag for opening a key with `requested` below a key that was opened with `parent_flag`
// (0 for a hive). Windows wants the view flag on every open below a key of another view: a key
// asked for without a view of its own takes its parent's, so that an entry found in the 32-bit
// view is opened in the 32-bit view.
REGSAM view_flag_for(REGSAM parent_flag, RegistryView requested) noexcept;

}  // namespace tessaroll::platform::win32
