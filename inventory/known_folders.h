// Folders that the program derives from the environment, looked up afresh at every call.
#pragma once

#include <optional>
#include <string_view>

#include "platform/path.h"

namespace tessaroll {

inline constexpr std::string_view MAKER_FOLDER = "VelmoraSoftware";
inline constexpr std::string_view MAKER_FOLDER_SPACED = "Velmora Software";
inline constexpr std::string_view PROGRAM_FOLDER = "Tessaroll";
inline constexpr std::string_view ID_FILE_NAME = "installation-id.txt";

// LOCALAPPDATA, or AppData\Local below the user's home folder; no value when neither is known.
std::optional<platform::Path> local_app_data_folder();

// The local app-data folder, then "VelmoraSoftware", then "Tessaroll". Throws
// platform::FileError (NotFound, without a path) when the local app-data folder is unknown.
platform::Path program_data_folder();

}  // namespace tessaroll
