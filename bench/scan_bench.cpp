// The ID scan side by side with two yardsticks, on generated per-user programs folders of two
// sizes: a plain openat + fdopendir + readdir walk (the 1.00 of every ratio) and a raw
// getdents64 walk (the floor). The three take turns within each round, with a warm cache, on
// one thread. For each it reports the median wall time and the thread's CPU time, each with
// the ratio to the plain walk of the same round (median, lowest, highest), the user-mode CPU
// time, the heap peak of all allocations, libc's included (bench/heap_count.cpp), and the
// system calls per folder, counted by strace(1) in a child process that runs one walk, less
// those of a child that runs none.
//
//   build/bench/bench/scan_bench [--files 200000,800000] [--rounds 11] [--dir /tmp]
//                                [--no-strace]
//
// The trees go into a new folder below --dir, one size at a time, and are removed afterwards.
// For measuring by hand:
//
//   scan_bench --build PATH FILES       builds the tree at PATH and keeps it
//   scan_bench --count WALKER PATH      one walk (scan, plain, raw or none) of PATH

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/heap_count.h"
#include "bench/programs_tree.h"
#include "bench/reference_walks.h"
#include "bench/system_calls.h"
#include "inventory/scan.h"

namespace fs = std::filesystem;

namespace {

enum Walker { SCAN, PLAIN, RAW, WALKERS };

constexpr std::uint64_t SEED = 20260817;

constexpr const char* WALKER_KEYS[] = {"scan", "plain", "raw"};
constexpr const char* WALKER_NAMES[] = {"scan_installation_roots", "plain readdir walk",
                                        "raw getdents64 walk"};

// What a walker found: rows of the scan, names matched by the yardsticks.
std::size_t run(Walker walker, const fs::path& root) {
  switch (walker) {
    case SCAN:
      return tessaroll::scan_installation_roots({root}).size();
    case PLAIN:
      return bench::plain_walk(root).matches;
    case RAW:
      return bench::raw_walk(root).matches;
    default:
      return 0;
  }
}

struct Sample {
  double seconds = 0;
  double cpu_seconds = 0;  // the thread's own, user and kernel mode
  double user_seconds = 0;
  std::size_t heap_peak = 0;
  std::size_t found = 0;
};

double user_time() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

double thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Sample measure(Walker walker, const fs::path& root) {
  Sample sample;
  const std::size_t before = bench::heap_in_use();
  bench::reset_heap_peak();
  const double user_before = user_time();
  const double cpu_before = thread_cpu_time();
  const auto start = std::chrono::steady_clock::now();
  sample.found = run(walker, root);
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sample.cpu_seconds = thread_cpu_time() - cpu_before;
  sample.user_seconds = user_time() - user_before;
  sample.heap_peak = bench::heap_peak() - before;
  return sample;
}

std::string kib(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  return text;
}

void report_size(const fs::path& root, std::size_t target_files, int rounds, bool use_strace,
                 const fs::path& scratch) {
  const auto build_start = std::chrono::steady_clock::now();
  const bench::TreeShape shape = bench::build_programs_tree(root, target_files, SEED);
  const double build_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count();
  const bench::WalkCount walked = bench::raw_walk(root);
  std::printf(
      "\nTree of %zu files in %zu folders (%.1f files per folder), built in %.0f s:\n"
      "  depth %zu, widest folder %zu entries, %zu links, %zu non-ASCII and %zu long (60+ "
      "bytes) names,\n"
      "  %zu valid ID files, %zu case variants of the name without an ID, %zu other decoys\n",
      shape.files, shape.folders,
      static_cast<double>(shape.files) / static_cast<double>(shape.folders), build_seconds,
      shape.deepest, shape.widest, shape.links, shape.non_ascii_names, shape.long_names,
      shape.id_files, shape.case_decoys, shape.other_decoys);

  // Warm the caches, then take turns: each round starts with the next walker.
  for (int w = 0; w < WALKERS; ++w) {
    run(static_cast<Walker>(w), root);
  }
  std::vector<Sample> samples[WALKERS];
  std::vector<double> wall_ratios[WALKERS];
  std::vector<double> cpu_ratios[WALKERS];
  for (int round = 0; round < rounds; ++round) {
    Sample in_round[WALKERS];
    for (int i = 0; i < WALKERS; ++i) {
      const auto w = static_cast<Walker>((round + i) % WALKERS);
      in_round[w] = measure(w, root);
      samples[w].push_back(in_round[w]);
    }
    for (int w = 0; w < WALKERS; ++w) {
      wall_ratios[w].push_back(in_round[w].seconds / in_round[PLAIN].seconds);
      cpu_ratios[w].push_back(in_round[w].cpu_seconds / in_round[PLAIN].cpu_seconds);
    }
  }

  std::map<std::string, double> base;
  std::map<std::string, double> calls[WALKERS];
  if (use_strace) {
    base = bench::count_system_calls("none", root, scratch);
    for (int w = 0; w < WALKERS; ++w) {
      calls[w] = bench::count_system_calls(WALKER_KEYS[w], root, scratch);
    }
  }

  const auto ratio_text = [](const std::vector<double>& ratios) {
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", bench::median(ratios), *low, *high);
    return std::string(text);
  };
  std::printf(
      "  %d rounds, round-robin, warm cache, one thread; x plain walk of the same round: median "
      "(lowest-highest)\n",
      rounds);
  std::printf("  %-24s %10s  %-17s  %10s  %-17s  %9s  %5s\n", "", "wall time", "x plain walk",
              "CPU time", "x plain walk", "user CPU", "found");
  double user_median[WALKERS];
  double wall_median[WALKERS];
  std::size_t peak[WALKERS] = {};
  for (int w = 0; w < WALKERS; ++w) {
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> users;
    for (const Sample& s : samples[w]) {
      walls.push_back(s.seconds);
      cpus.push_back(s.cpu_seconds);
      users.push_back(s.user_seconds);
      peak[w] = std::max(peak[w], s.heap_peak);
    }
    wall_median[w] = bench::median(walls);
    user_median[w] = bench::median(users);
    std::printf("  %-24s %7.1f ms  %-17s  %7.1f ms  %-17s  %6.1f ms  %5zu\n", WALKER_NAMES[w],
                wall_median[w] * 1e3, ratio_text(wall_ratios[w]).c_str(), bench::median(cpus) * 1e3,
                ratio_text(cpu_ratios[w]).c_str(), user_median[w] * 1e3, samples[w].back().found);
  }
  std::printf("  the scan's user-mode CPU time is %.2f x the raw walk's wall time\n",
              user_median[SCAN] / wall_median[RAW]);

  const auto folders = static_cast<double>(walked.folders);
  std::printf("  %-24s %10s  %s\n", "", "heap peak", "system calls per folder (strace -f -c)");
  for (int w = 0; w < WALKERS; ++w) {
    std::string per_folder = "n/a (strace did not run)";
    if (!calls[w].empty() && !base.empty()) {
      double total = 0;
      std::vector<std::pair<double, std::string>> by_name;
      for (const auto& [name, n] : calls[w]) {
        const double own = n - (base.count(name) ? base.at(name) : 0);
        total += own;
        if (own / folders >= 0.005) {
          by_name.emplace_back(own / folders, name);
        }
      }
      std::sort(by_name.rbegin(), by_name.rend());
      char text[64];
      std::snprintf(text, sizeof text, "%.2f =", total / folders);
      per_folder = text;
      for (const auto& [n, name] : by_name) {
        std::snprintf(text, sizeof text, " %s %.2f", name.c_str(), n);
        per_folder += text;
      }
    }
    std::printf("  %-24s %10s  %s\n", WALKER_NAMES[w], kib(peak[w]).c_str(), per_folder.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows when the output goes to a file
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--build") {
    // A tree to keep, for strace(1), valgrind's massif or perf by hand; remove it with rm -rf.
    const bench::TreeShape shape = bench::build_programs_tree(args[1], std::stoul(args[2]), SEED);
    std::printf("%zu files in %zu folders\n", shape.files, shape.folders);
    return 0;
  }
  if (args.size() == 3 && args[0] == "--count") {
    // One walk for strace to count; "none" measures the program's own start and end.
    for (int w = 0; w < WALKERS; ++w) {
      if (args[1] == WALKER_KEYS[w]) {
        run(static_cast<Walker>(w), args[2]);
      }
    }
    return 0;
  }
  std::vector<std::size_t> sizes = {200000, 800000};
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
                   "usage: scan_bench [--files N,N...] [--rounds R] [--dir PATH] [--no-strace]\n");
      return 2;
    }
  }
  const fs::path scratch = base / ("tessaroll-scan-bench-" + std::to_string(::getpid()));
  fs::create_directory(scratch);
  int status = 0;
  try {
    for (const std::size_t files : sizes) {
      const fs::path root = scratch / "Programs";
      report_size(root, files, rounds, use_strace, scratch);
      bench::remove_tree(root);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scan_bench: %s\n", e.what());
    status = 1;
  }
  bench::remove_tree(scratch);
  return status;
}
