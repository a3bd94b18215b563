/*
 * Generates a user's base folders below one folder for the benchmarks and points this process's
 * environment at them; every file goes through write_whole_file, which exits with status 2 on
 * failure.
 */
#include "bench/base_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

namespace bench {

std::string random_uuid(std::mt19937_64& random) {
  static const char* HEX = "0123456789abcdef";
  std::string text = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  for (char& c : text) {
    // Each 'x' becomes any hex digit and the 'y' one of 8, 9, a or b, keeping the fixed '4' and
    // the variant bits of a version-4 UUID.
    if (c == 'x') {
      c = HEX[random() % 16];
    } else if (c == 'y') {
      c = HEX[8 + random() % 4];
    }
  }
  return text;
}

void write_whole_file(const fs::path& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 ||
      ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    std::perror(path.c_str());
    std::exit(2);
  }
  ::close(fd);
}

void build_base_folders(const fs::path& base, std::size_t id_files) {
  // Seeded with the count, so the same count yields the same IDs on each run.
  std::mt19937_64 random(id_files);
  const fs::path programs = base / "Local" / "Programs";
  fs::create_directories(base / "Roaming");
  fs::create_directories(base / "ProgramData");
  fs::create_directories(base / "Program Files");
  for (std::size_t i = 0; i < id_files; ++i) {
    // The first ten go to the maker folder; later ones are grouped by i / 1000, so i = 2500 lands
    // in "Vendor 2/App 2500" and i = 10 to 999 all share "Vendor 0".
    const fs::path folder =
        i < 10 ? programs / "VelmoraSoftware" / ("Produkt " + std::to_string(i))
               : programs / ("Vendor " + std::to_string(i / 1000)) / ("App " + std::to_string(i));
    fs::create_directories(folder);
    write_whole_file(folder / "installation-id.txt", random_uuid(random) + "\r\n");
    write_whole_file(folder / "app.exe", "MZ");
  }
}

void mark_update_checked_today(const fs::path& base) {
  const fs::path folder = base / "Local" / "VelmoraSoftware" / "Tessaroll";
  fs::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // The ten characters of the date plus the NUL fit easily.
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  write_whole_file(folder / "update-state.json", std::string("{\"last_check\":\"") + today + "\"}");
}

void point_base_folders_at(const fs::path& base) {
  ::setenv("LOCALAPPDATA", (base / "Local").c_str(), 1);
  ::setenv("APPDATA", (base / "Roaming").c_str(), 1);
  ::setenv("PROGRAMDATA", (base / "ProgramData").c_str(), 1);
  ::setenv("ProgramFiles", (base / "Program Files").c_str(), 1);
  ::unsetenv("ProgramFiles(x86)");
  ::setenv("HOME", base.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
}

}  // namespace bench
