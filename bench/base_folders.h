// The base folders of a user, generated below one folder, for the benchmarks that start the
// program: a per-user programs folder in which each ID file sits in a product folder of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

namespace bench {

// A random UUID of version 4, in lower case.
std::string random_uuid(std::mt19937_64& random);

// Writes `content` to `path`, replacing what is there; ends the benchmark on failure.
void write_whole_file(const std::filesystem::path& path, const std::string& content);

// The base folders below `base`, with `id_files` ID files in the per-user programs folder (each
// beside an .exe in an app folder of its own; ten products in the maker folder, which the
// discovery finds, the rest spread over vendors of up to 1,000 apps).
void build_base_folders(const std::filesystem::path& base, std::size_t id_files);

// Writes the program's update state below `base` as of a check made today, so that the program
// starts without fetching.
void mark_update_checked_today(const std::filesystem::path& base);

// Points the base-folder variables (LOCALAPPDATA, APPDATA, ..., HOME) of this process, and so of
// the programs it starts, into `base`.
void point_base_folders_at(const std::filesystem::path& base);

}  // namespace bench
