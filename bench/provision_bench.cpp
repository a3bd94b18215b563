// The first listing after 1,000 of the maker's products were installed, none with an ID yet:
// the default roots are scanned, the products discovered, an ID file created for each (and
// made durable), and the roots scanned again. Two cases: the products installed below
// "Programs\VelmoraSoftware", so that each ID file goes into a data folder that is made for
// it, and the products installed in their data folders, which hold the new ID file.
//
//   build/bench/bench/provision_bench [--products 1000] [--rounds 5] [--dir /tmp] [--no-strace]
//
// For each case it reports the median time of the whole listing (lowest and highest), the
// time per product, and the fsync and fdatasync calls per product, counted by strace(1) in a
// child process that makes one listing. Everything is written below a new folder in --dir
// (which must lie on the file system to be measured) and removed afterwards.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "discovery/listing_completion.h"
#include "inventory/id_file.h"
#include "inventory/scan.h"

namespace fs = std::filesystem;

namespace {

enum Case { NEW_DATA_FOLDERS, EXISTING_FOLDERS, CASES };

constexpr const char* CASE_KEYS[] = {"new-folders", "existing-folders"};
constexpr const char* CASE_NAMES[] = {"ID file in a data folder made for it",
                                      "ID file in the existing product folder"};

// A fresh local app-data folder below `base` with the program's own ID file, as after start,
// and `products` installed products without an ID; answers it. Everything is on disk before
// the listing starts, so that its syncs flush nothing of the set-up.
fs::path set_up(const fs::path& base, Case which, std::size_t products) {
  const fs::path local = base / "Local";
  fs::remove_all(local);
  fs::create_directories(local);
  ::setenv("LOCALAPPDATA", local.c_str(), 1);
  ::setenv("APPDATA", (base / "Roaming").c_str(), 1);
  for (const char* unset : {"PROGRAMDATA", "ProgramFiles", "ProgramFiles(x86)"}) {
    ::unsetenv(unset);
  }
  tessaroll::ensure_own_installation_id();
  const fs::path installed = which == NEW_DATA_FOLDERS ? local / "Programs" / "VelmoraSoftware"
                                                       : local / "VelmoraSoftware";
  for (std::size_t i = 0; i < products; ++i) {
    // In lower case, as the canonical folder name takes it from the location, so that the
    // second case writes into the folder that is there.
    const std::string name = "product " + std::to_string(i);
    fs::create_directories(installed / name);
    std::ofstream(installed / name / (name + ".exe")) << "MZ";
  }
  ::sync();
  return local;
}

// The first listing of the window: the default roots, then the completion.
std::size_t first_listing() {
  const std::vector<fs::path> roots = tessaroll::default_scan_roots();
  std::vector<tessaroll::InstallationIdRow> rows = tessaroll::scan_installation_roots(roots);
  tessaroll::complete_listing(rows, roots);
  return static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const auto& row) { return !row.installation_id().empty(); }));
}

// fsync and fdatasync calls of one listing, counted by strace; -1 when strace cannot run.
double count_syncs(Case which, std::size_t products, const fs::path& base) {
  const fs::path summary = base / "strace.txt";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string count = std::to_string(products);
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stderr);
    ::execlp("strace", "strace", "-f", "-c", "-e", "trace=fsync,fdatasync,sync_file_range", "-o",
             summary.c_str(), self.c_str(), "--count", CASE_KEYS[which], count.c_str(),
             base.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  double calls = 0;
  std::ifstream in(summary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) {
      fields.push_back(w);
    }
    if (fields.size() >= 5 && fields.back() == "total") {
      calls = std::stod(fields[3]);
    }
  }
  fs::remove(summary);
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows when the output goes to a file
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--count") {
    // One listing for strace to count: the set-up happens before strace starts counting.
    const Case which = args[1] == CASE_KEYS[0] ? NEW_DATA_FOLDERS : EXISTING_FOLDERS;
    const fs::path base = args[3];
    set_up(base, which, std::stoul(args[2]));
    first_listing();
    return 0;
  }
  std::size_t products = 1000;
  int rounds = 5;
  fs::path dir = fs::temp_directory_path();
  bool use_strace = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--products" && i + 1 < args.size()) {
      products = std::stoul(args[++i]);
    } else if (args[i] == "--rounds" && i + 1 < args.size()) {
      rounds = std::stoi(args[++i]);
    } else if (args[i] == "--dir" && i + 1 < args.size()) {
      dir = args[++i];
    } else if (args[i] == "--no-strace") {
      use_strace = false;
    } else {
      std::fprintf(stderr,
                   "usage: provision_bench [--products N] [--rounds R] [--dir PATH] "
                   "[--no-strace]\n");
      return 2;
    }
  }
  const fs::path base = dir / ("tessaroll-provision-bench-" + std::to_string(::getpid()));
  fs::create_directory(base);
  int status = 0;
  try {
    std::printf("First listing with %zu installed products without an ID, %d rounds:\n", products,
                rounds);
    for (int c = 0; c < CASES; ++c) {
      const auto which = static_cast<Case>(c);
      std::vector<double> times;
      std::size_t with_id = 0;
      for (int round = 0; round < rounds; ++round) {
        set_up(base, which, products);
        const auto start = std::chrono::steady_clock::now();
        with_id = first_listing();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      const auto [low, high] = std::minmax_element(times.begin(), times.end());
      std::printf("  %-40s %7.0f ms (%.0f-%.0f), %.2f ms per product, %zu rows with an ID",
                  CASE_NAMES[c], bench::median(times) * 1e3, *low * 1e3, *high * 1e3,
                  bench::median(times) * 1e3 / static_cast<double>(products), with_id);
      if (use_strace) {
        // The set-up's own syncs (the program's ID file) are counted too: one file, so they
        // are taken off by counting a listing of no products.
        const double all = count_syncs(which, products, base);
        const double own = count_syncs(which, 0, base);
        if (all >= 0 && own >= 0) {
          std::printf(", %.2f fsync per product", (all - own) / static_cast<double>(products));
        }
      }
      std::printf("\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "provision_bench: %s\n", e.what());
    status = 1;
  }
  fs::remove_all(base);
  return status;
}
