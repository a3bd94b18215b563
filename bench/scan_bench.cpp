// Times the ID scan against a plain single-threaded readdir walk of the same tree that only
// compares names, and measures the scan's peak heap use on trees of two sizes.
//
//   build/release/bench/scan_bench [files]     (default 200000 files in about 25000 folders)
//
// The tree imitates a per-user programs folder: many ordinary app installs, a few large ones,
// a maker folder with ten product folders holding ID files in varied letter case, decoy names
// and symbolic links.

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "inventory/scan.h"

namespace fs = std::filesystem;

// Heap accounting for the peak-memory figure.
namespace {
std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size + 16);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(p) = size;
  const std::size_t now = heap_now += size;
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void operator delete(void* p) noexcept {
  if (p != nullptr) {
    void* base = static_cast<char*>(p) - 16;
    heap_now -= *static_cast<std::size_t*>(base);
    std::free(base);
  }
}

void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace {

void touch(const fs::path& path, const std::string& content = {}) {
  std::ofstream(path, std::ios::binary) << content;
}

// Builds the tree below `root`; returns the number of files.
std::size_t build_tree(const fs::path& root, std::size_t target_files) {
  std::mt19937 random(42);
  std::size_t files = 0;
  const auto add_files = [&](const fs::path& folder, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      touch(folder / ("file" + std::to_string(i) + (i % 3 == 0 ? ".dll" : ".dat")));
    }
    files += count;
  };

  // The maker folder with ten products, ID files in varied letter case, and decoys.
  const char* id_names[] = {"installation-id.txt", "Installation-ID.txt", "INSTALLATION-ID.TXT"};
  for (int p = 0; p < 10; ++p) {
    const fs::path product = root / "VelmoraSoftware" / ("Product " + std::to_string(p));
    fs::create_directories(product / "bin");
    touch(product / id_names[p % 3],
          "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b" + std::to_string(10 + p) + "\r\n");
    touch(product / "installation-id.txt.bak", "decoy");
    touch(product / "bin" / "installation_id.txt", "decoy");
    add_files(product / "bin", 20);
    files += 3;
  }

  // 250 app installs, every 25th a large one; the files per install grow with the tree, so
  // that the widest folder stays the same and only the number of files changes.
  constexpr std::size_t APPS = 250;
  const std::size_t per_app = std::max<std::size_t>(1, (target_files - files) / APPS);
  for (std::size_t app = 0; app < APPS; ++app) {
    const fs::path install = root / ("App" + std::to_string(app));
    const std::size_t app_files = app % 25 == 0 ? per_app * 3 : per_app * 9 / 10;
    for (std::size_t done = 0, f = 0; done < app_files; ++f) {
      const fs::path folder =
          install / ("sub" + std::to_string(f % 8)) / ("dir" + std::to_string(f));
      fs::create_directories(folder);
      const std::size_t count = std::min<std::size_t>(app_files - done, 1 + random() % 12);
      add_files(folder, count);
      done += count;
    }
    if (app % 10 == 0) {
      fs::create_directory_symlink(root / "VelmoraSoftware", install / "link-to-maker");
    }
  }
  return files;
}

// The yardstick: every folder listed once, names compared, links to folders not entered.
std::size_t plain_walk(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return 0;
  }
  std::size_t found = 0;
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      continue;
    }
    if (entry->d_type == DT_DIR) {
      subfolders.emplace_back(name);
    } else if (::strcasecmp(name, "installation-id.txt") == 0) {
      ++found;
    }
  }
  ::closedir(dir);
  for (const std::string& sub : subfolders) {
    found += plain_walk(folder + "/" + sub);
  }
  return found;
}

template <typename F>
double seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::size_t count_folders(const fs::path& root) {
  std::size_t n = 1;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    n += e.is_directory() && !e.is_symlink();
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t target = argc > 1 ? std::stoul(argv[1]) : 200000;
  const fs::path base =
      fs::temp_directory_path() / ("tessaroll-bench-" + std::to_string(::getpid()));
  const fs::path large = base / "large";
  const fs::path small = base / "small";
  const std::size_t files = build_tree(large, target);
  const std::size_t small_files = build_tree(small, target / 4);
  std::printf("tree: %zu files in %zu folders (and %zu files for the memory check)\n", files,
              count_folders(large), small_files);

  std::size_t rows = 0;
  std::size_t plain_found = 0;
  // Warm the page cache, then alternate the two so that both see the same machine state.
  rows = tessaroll::scan_installation_roots({large}).size();
  plain_found = plain_walk(large.string());
  std::vector<double> scan_times;
  std::vector<double> plain_times;
  for (int i = 0; i < 7; ++i) {
    scan_times.push_back(
        seconds([&] { rows = tessaroll::scan_installation_roots({large}).size(); }));
    plain_times.push_back(seconds([&] { plain_found = plain_walk(large.string()); }));
  }
  const double scan = median(scan_times);
  const double plain = median(plain_times);
  std::printf("scan_installation_roots: %.1f ms (%zu rows)\n", scan * 1e3, rows);
  std::printf("plain readdir walk:      %.1f ms (%zu names matched)\n", plain * 1e3, plain_found);
  std::printf("ratio scan / plain walk: %.2f (median of 7 alternating runs)\n", scan / plain);

  const auto peak_of = [](const fs::path& root) {
    const std::size_t before = heap_now.load();
    heap_peak = before;
    const auto result = tessaroll::scan_installation_roots({root});
    return heap_peak.load() - before;
  };
  const std::size_t peak_small = peak_of(small);
  const std::size_t peak_large = peak_of(large);
  std::printf("peak heap during the scan: %zu KiB for %zu files, %zu KiB for %zu files\n",
              peak_small / 1024, small_files, peak_large / 1024, files);

  fs::remove_all(base);
  return 0;
}
