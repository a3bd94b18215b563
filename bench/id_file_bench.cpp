// What each ID file costs the scan beyond the walk: tessaroll::scan_installation_ids on trees
// where every ID file sits in its own product folder (root/Product N/installation-id.txt with a
// v2 or a UUID ID, a program file beside every other one), side by side with the floor, a plain
// walk written here that opens, reads and closes each ID file it lists, with the same walk that
// also asks each opened file for its size (the check after opening that the scan keeps: fstat,
// GetFileSizeEx), and with that walk alone, listing without reading. Linux: open + getdents64 per
// folder, openat + read + close per ID file. Windows: FindFirstFileExW + FindNextFileW per folder,
// CreateFileW + ReadFile + CloseHandle per ID file.
//
// The sizes take turns within each round, and the walkers within each size, with a warm cache,
// on one thread. Reported per size: the median wall and CPU time with p25-p75, and the scan's
// ratio to the floor within a round. The cost per ID file is the slope between the smallest and
// the largest size, taken within each round. Heap allocations per ID file come from the same
// slope (Linux: every malloc; Windows: operator new), system calls per ID file on Linux from
// strace -f -c in a child that makes one walk, less one that makes none.
//
//   id_file_bench [--files 10,1000,10000,100000] [--rounds 11] [--dir PATH] [--no-strace]
//   id_file_bench --build PATH N        builds the tree at PATH and keeps it
//   id_file_bench --count WALKER PATH   one walk (scan, scan-walk, floor, floor-look, walk or
//                                       none), for strace or
//                                       Wine's relay trace

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/heap_count.h"
#ifndef _WIN32
#include "bench/system_calls.h"
#endif
#include "inventory/listing_order.h"
#include "inventory/scan.h"
#include "platform/folder_walk.h"

namespace fs = std::filesystem;

namespace {

enum Walker { SCAN, SCAN_WALK, FLOOR, FLOOR_LOOK, WALK, WALKERS };
constexpr const char* WALKER_KEYS[] = {"scan", "scan-walk", "floor", "floor-look", "walk"};
// Beside the walkers, the sort of the rows that ends the scan, timed alone: part of the scan's
// figures, not of what reading an ID file costs.
constexpr int SORT = WALKERS;
constexpr int MEASURES = WALKERS + 1;
// "the scan's walk": the scan's own walk, which finds the ID files and reads none, so that the
// scan less it is what the reading, the rows and the sort cost beyond the walk.
constexpr const char* WALKER_NAMES[] = {"scan_installation_ids",
                                        "the scan's walk",
                                        "floor: walk + read",
#ifdef _WIN32
                                        "floor + GetFileSizeEx",
#else
                                        "floor + fstat",
#endif
                                        "walk alone",
                                        "  of the scan: its sort"};

constexpr char ID_NAME[] = "installation-id.txt";

// splitmix64: the same tree for the same size, everywhere.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::string hex(std::size_t digits) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) {
      out += DIGITS[next() & 15];
    }
    return out;
  }
};

std::string uuid4(Random& random) {
  std::string id = random.hex(8) + "-" + random.hex(4) + "-4" + random.hex(3) + "-" +
                   "89ab"[random.next() & 3] + random.hex(3) + "-" + random.hex(12);
  return id;
}

void build_tree(const fs::path& root, std::size_t id_files) {
  fs::create_directories(root);
  Random random{id_files};
  for (std::size_t i = 1; i <= id_files; ++i) {
    const fs::path product = root / ("Product " + std::to_string(i));
    fs::create_directory(product);
    std::ofstream(product / ID_NAME, std::ios::binary)
        << (i % 2 == 0 ? "v2." + uuid4(random) + "." + random.hex(8) + "." + random.hex(8)
                       : uuid4(random))
        << "\r\n";
    if (i % 2 == 1) {
      std::ofstream(product / ("Product " + std::to_string(i) + ".exe"), std::ios::binary) << "MZ";
    }
  }
}

#ifdef _WIN32

std::wstring long_form(const fs::path& path) {
  std::wstring text = fs::absolute(path).wstring();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  return L"\\\\?\\" + text;
}

// Subfolder names of the folders on the path in one buffer, each behind a NUL.
struct FloorWalk {
  bool read = true;
  bool look = false;  // ask each opened ID file for its size before reading it
  std::wstring path;
  std::wstring names;
  std::size_t found = 0;

  void folder() {
    const std::size_t first = names.size();
    const std::size_t length = path.size();
    path += L"\\*";
    WIN32_FIND_DATAW data;
    const HANDLE find =
        ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    path.resize(length);
    if (find == INVALID_HANDLE_VALUE) {
      return;
    }
    do {
      const wchar_t* name = data.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) {
        continue;
      }
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
          names += name;
          names += L'\0';
        }
      } else if (::_wcsicmp(name, L"installation-id.txt") == 0) {
        if (!read) {
          ++found;
          continue;
        }
        path += L'\\';
        path += name;
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        path.resize(length);
        if (file != INVALID_HANDLE_VALUE) {
          LARGE_INTEGER size;
          char buffer[4096];
          DWORD n = 0;
          if ((!look || ::GetFileSizeEx(file, &size)) &&
              ::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            ++found;
          }
          ::CloseHandle(file);
        }
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    for (std::size_t pos = first; pos < names.size();) {
      const std::size_t name_length = std::wcslen(names.data() + pos);
      path += L'\\';
      path.append(names, pos, name_length);
      pos += name_length + 1;
      folder();  // may grow `names`: positions stay valid, pointers would not
      path.resize(length);
    }
    names.resize(first);
  }
};

std::size_t floor_walk(const fs::path& root, bool read, bool look) {
  FloorWalk walk;
  walk.read = read;
  walk.look = look;
  walk.path = long_form(root);
  walk.folder();
  return walk.found;
}

double thread_cpu_time() {
  FILETIME created, exited, kernel, user;
  ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

#else

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t LISTING_BYTES = 64 * 1024;

// bench/reference_walks.cpp's raw walk, which also reads each ID file it lists.
struct FloorWalk {
  bool read = true;
  bool look = false;  // ask each opened ID file for its size before reading it
  std::unique_ptr<char[]> buffer{new char[LISTING_BYTES]};
  std::string names;
  std::size_t found = 0;

  void folder(int fd) {
    const std::size_t first = names.size();
    for (;;) {
      const ssize_t n = ::getdents64(fd, buffer.get(), LISTING_BYTES);
      if (n <= 0) {
        break;
      }
      for (ssize_t pos = 0; pos < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + pos);
        pos += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
          continue;
        }
        const std::size_t length = std::strlen(name);
        if (entry->d_type == DT_DIR) {
          names.append(name, length + 1);
        } else if (length == sizeof ID_NAME - 1 && ::strncasecmp(name, ID_NAME, length) == 0) {
          if (!read) {
            ++found;
            continue;
          }
          const int file = ::openat(fd, name, O_RDONLY | O_CLOEXEC);
          if (file >= 0) {
            struct stat st;
            char content[4096];
            if ((!look || ::fstat(file, &st) == 0) && ::read(file, content, sizeof content) > 0) {
              ++found;
            }
            ::close(file);
          }
        }
      }
    }
    for (std::size_t pos = first; pos < names.size();) {
      const char* name = names.data() + pos;
      pos += std::strlen(name) + 1;
      const int child = ::openat(fd, name, FOLDER_FLAGS);
      if (child >= 0) {
        folder(child);
      }
    }
    names.resize(first);
    ::close(fd);
  }
};

std::size_t floor_walk(const fs::path& root, bool read, bool look) {
  FloorWalk walk;
  walk.read = read;
  walk.look = look;
  const int fd = ::open(root.c_str(), FOLDER_FLAGS);
  if (fd >= 0) {
    walk.folder(fd);
  }
  return walk.found;
}

double thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

#endif

// What a walker found: rows of the scan, ID files of the walks.
std::size_t run(Walker walker, const fs::path& root) {
  switch (walker) {
    case SCAN:
      return tessaroll::scan_installation_ids(root).size();
    case SCAN_WALK: {
      std::size_t found = 0;
      tessaroll::platform::walk_folders(
          root, ID_NAME, [&found](const tessaroll::platform::MatchedFile&) { ++found; });
      return found;
    }
    case FLOOR:
      return floor_walk(root, true, false);
    case FLOOR_LOOK:
      return floor_walk(root, true, true);
    case WALK:
      return floor_walk(root, false, false);
    default:
      return 0;
  }
}

struct Sample {
  double seconds = 0;
  double cpu_seconds = 0;
  std::size_t found = 0;
};

Sample measure(Walker walker, const fs::path& root) {
  Sample sample;
  const double cpu_before = thread_cpu_time();
  const auto start = std::chrono::steady_clock::now();
  sample.found = run(walker, root);
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sample.cpu_seconds = thread_cpu_time() - cpu_before;
  return sample;
}

// "median (p25-p75)" of `values` times `scale`, with `digits` decimals.
std::string spread(const std::vector<double>& values, double scale, int digits) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", digits, bench::quantile(values, 0.5) * scale,
                digits, bench::quantile(values, 0.25) * scale, digits,
                bench::quantile(values, 0.75) * scale);
  return text;
}

#ifndef _WIN32
// System calls per ID file of each walker at `files` ID files, by name.
void report_system_calls(const fs::path& root, std::size_t files, const fs::path& scratch) {
  const std::map<std::string, double> base = bench::count_system_calls("none", root, scratch);
  std::printf("\nSystem calls per ID file at %zu ID files (strace -f -c, one walk less none):\n",
              files);
  for (int w = 0; w < WALKERS; ++w) {
    const std::map<std::string, double> calls =
        bench::count_system_calls(WALKER_KEYS[w], root, scratch);
    if (calls.empty() || base.empty()) {
      std::printf("  %-24s n/a (strace did not run)\n", WALKER_NAMES[w]);
      continue;
    }
    double total = 0;
    std::string by_name;
    for (const auto& [name, n] : calls) {
      const double own =
          (n - (base.count(name) != 0 ? base.at(name) : 0)) / static_cast<double>(files);
      total += own;
      if (own >= 0.005) {
        char text[64];
        std::snprintf(text, sizeof text, " %s %.2f", name.c_str(), own);
        by_name += text;
      }
    }
    std::printf("  %-24s %.2f =%s\n", WALKER_NAMES[w], total, by_name.c_str());
  }
}
#endif

// Heap blocks that one scan of `root` takes, and those of sorting its rows alone.
std::pair<double, double> scan_allocations(const fs::path& root) {
  const std::size_t before = bench::heap_allocations();
  std::vector<tessaroll::InstallationIdRow> rows = tessaroll::scan_installation_ids(root);
  const std::size_t scanned = bench::heap_allocations();
  tessaroll::sort_into_listing_order(rows);
  return {static_cast<double>(scanned - before),
          static_cast<double>(bench::heap_allocations() - scanned)};
}

void report(const fs::path& scratch, const std::vector<std::size_t>& sizes, int rounds,
            bool use_strace) {
  std::vector<fs::path> roots;
  for (const std::size_t files : sizes) {
    roots.push_back(scratch / ("tree-" + std::to_string(files)));
    const auto start = std::chrono::steady_clock::now();
    build_tree(roots.back(), files);
    std::printf("Tree of %zu ID files built in %.1f s\n", files,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  for (const fs::path& root : roots) {  // warm the caches
    for (int w = 0; w < WALKERS; ++w) {
      run(static_cast<Walker>(w), root);
    }
  }

  // The rows in an order as the walk finds them, for timing the sort alone.
  std::vector<std::vector<tessaroll::InstallationIdRow>> unsorted;
  for (const fs::path& root : roots) {
    unsorted.push_back(tessaroll::scan_installation_ids(root));
    Random random{unsorted.size()};
    std::vector<tessaroll::InstallationIdRow>& rows = unsorted.back();
    for (std::size_t i = rows.size(); i > 1; --i) {
      std::swap(rows[i - 1], rows[random.next() % i]);
    }
  }

  const std::size_t count = sizes.size();
  // samples[size][walker or SORT], one per round
  std::vector<std::vector<std::vector<Sample>>> samples(count,
                                                        std::vector<std::vector<Sample>>(MEASURES));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t s = (static_cast<std::size_t>(round) + i) % count;
      for (int j = 0; j < WALKERS; ++j) {
        const auto w = static_cast<Walker>((round + j) % WALKERS);
        samples[s][static_cast<std::size_t>(w)].push_back(measure(w, roots[s]));
      }
      std::vector<tessaroll::InstallationIdRow> rows = unsorted[s];
      Sample sort;
      const double cpu_before = thread_cpu_time();
      const auto start = std::chrono::steady_clock::now();
      tessaroll::sort_into_listing_order(rows);
      sort.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      sort.cpu_seconds = thread_cpu_time() - cpu_before;
      sort.found = rows.size();
      samples[s][SORT].push_back(sort);
    }
  }

  std::printf(
      "\n%d rounds, round-robin, warm cache, one thread; median (p25-p75); x floor: within a "
      "round\n",
      rounds);
  std::printf("  %8s  %-24s %-26s %-26s %-18s %-18s %s\n", "ID files", "walker", "wall ms",
              "CPU ms", "x floor, wall", "x floor, CPU", "found");
  for (std::size_t s = 0; s < count; ++s) {
    for (int w = 0; w < MEASURES; ++w) {
      std::vector<double> walls, cpus, wall_ratios, cpu_ratios;
      for (int r = 0; r < rounds; ++r) {
        const Sample& own = samples[s][static_cast<std::size_t>(w)][static_cast<std::size_t>(r)];
        const Sample& floor = samples[s][FLOOR][static_cast<std::size_t>(r)];
        walls.push_back(own.seconds);
        cpus.push_back(own.cpu_seconds);
        wall_ratios.push_back(own.seconds / floor.seconds);
        cpu_ratios.push_back(floor.cpu_seconds > 0 ? own.cpu_seconds / floor.cpu_seconds : 0);
      }
      std::printf("  %8zu  %-24s %-26s %-26s %-18s %-18s %zu\n", sizes[s], WALKER_NAMES[w],
                  spread(walls, 1e3, 2).c_str(), spread(cpus, 1e3, 2).c_str(),
                  spread(wall_ratios, 1, 2).c_str(), spread(cpu_ratios, 1, 2).c_str(),
                  samples[s][static_cast<std::size_t>(w)].back().found);
    }
  }

  if (count >= 2) {
    const auto span = static_cast<double>(sizes.back() - sizes.front());
    std::printf("\nPer ID file, the slope from %zu to %zu ID files, within each round:\n",
                sizes.front(), sizes.back());
    std::printf("  %-24s %-24s %-24s %-18s %-18s\n", "walker", "wall us", "CPU us", "x floor, wall",
                "x floor, CPU");
    for (int w = 0; w < MEASURES; ++w) {
      std::vector<double> walls, cpus, wall_ratios, cpu_ratios;
      for (std::size_t r = 0; r < static_cast<std::size_t>(rounds); ++r) {
        const auto slope = [&](int walker, bool cpu) {
          const Sample& large = samples[count - 1][static_cast<std::size_t>(walker)][r];
          const Sample& small = samples[0][static_cast<std::size_t>(walker)][r];
          return ((cpu ? large.cpu_seconds : large.seconds) -
                  (cpu ? small.cpu_seconds : small.seconds)) /
                 span;
        };
        walls.push_back(slope(w, false));
        cpus.push_back(slope(w, true));
        wall_ratios.push_back(slope(w, false) / slope(FLOOR, false));
        cpu_ratios.push_back(slope(FLOOR, true) > 0 ? slope(w, true) / slope(FLOOR, true) : 0);
      }
      std::printf("  %-24s %-24s %-24s %-18s %-18s\n", WALKER_NAMES[w],
                  spread(walls, 1e6, 2).c_str(), spread(cpus, 1e6, 2).c_str(),
                  spread(wall_ratios, 1, 2).c_str(), spread(cpu_ratios, 1, 2).c_str());
    }

    const auto [small_scan, small_sort] = scan_allocations(roots.front());
    const auto [large_scan, large_sort] = scan_allocations(roots.back());
    std::printf(
        "\nHeap allocations per ID file (%s), slope from %zu to %zu: scan %.2f, of which the "
        "sort of the rows %.2f\n",
#ifdef _WIN32
        "operator new",
#else
        "every malloc",
#endif
        sizes.front(), sizes.back(), (large_scan - small_scan) / span,
        (large_sort - small_sort) / span);
  }
#ifndef _WIN32
  if (use_strace) {
    report_system_calls(roots.back(), sizes.back(), scratch);
  }
#else
  (void)use_strace;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--build") {
    build_tree(args[1], std::stoul(args[2]));
    return 0;
  }
  if (args.size() == 3 && args[0] == "--count") {
    for (int w = 0; w < WALKERS; ++w) {
      if (args[1] == WALKER_KEYS[w]) {
        std::printf("%zu\n", run(static_cast<Walker>(w), args[2]));
      }
    }
    return 0;
  }
  std::vector<std::size_t> sizes = {10, 1000, 10000, 100000};
  int rounds = 11;
  fs::path base = fs::temp_directory_path();
  bool use_strace = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--files" && i + 1 < args.size()) {
      sizes = bench::parse_counts(args[++i]);
    } else if (args[i] == "--rounds" && i + 1 < args.size()) {
      rounds = std::stoi(args[++i]);
    } else if (args[i] == "--dir" && i + 1 < args.size()) {
      base = args[++i];
    } else if (args[i] == "--no-strace") {
      use_strace = false;
    } else {
      std::fprintf(stderr,
                   "usage: id_file_bench [--files N,N...] [--rounds R] [--dir PATH] "
                   "[--no-strace]\n");
      return 2;
    }
  }
  std::sort(sizes.begin(), sizes.end());
  const fs::path scratch =
      base / ("tessaroll-id-file-bench-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  int status = 0;
  try {
    report(scratch, sizes, rounds, use_strace);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "id_file_bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return status;
}
