// Peak memory of the whole program, and the listing's time and memory, at 100,000 ID files.
//
//   build/bench/bench/memory_bench [--before OTHER_MEMORY_BENCH] [--files N] [--rounds R]
//                                  [--tree DIR]
//
// A generated per-user programs folder with N ID files (default 100,000), each in its own app
// folder beside an .exe, ten of them products in the maker folder, and an update state that says
// the update was checked today, so that the program starts without fetching. In turns, each in a
// fresh process:
//
// - "listing": the listing alone (scan_installation_roots and complete_listing, no Qt); its wall
//   and processor time and its peak resident memory;
// - "program": the program itself (the `tessaroll` built beside this benchmark) on Qt's offscreen
//   platform under GNU time (/usr/bin/time -v), ended once it has shown its window and gone idle
//   (no processor time used for a second); its "Maximum resident set size";
// - "empty window": a Qt Widgets program with nothing but an empty top-level window of the
//   program's minimum size, built against the same Qt, under GNU time the same way.
//
// With --before, the listing and the program of another build are measured in the same rounds:
// OTHER_MEMORY_BENCH is this benchmark built from other sources, and the program beside it is
// taken (build/bench/bench/memory_bench → build/bench/app/tessaroll). With --tree, the tree is
// made in DIR and kept for the next run, which takes it as it is when its last file is there.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/base_folders.h"
#include "bench/process_times.h"
#include "discovery/listing_completion.h"
#include "inventory/scan.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

using bench::cpu_ms;
using bench::ms_since;

double peak_resident_mib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The base folders below `base`: `id_files` ID files in the per-user programs folder. A tree
// that a run before finished (--tree) is taken as it is.
void build_tree(const fs::path& base, std::size_t id_files) {
  const fs::path finished = base / "tree-complete";
  if (fs::exists(finished)) {
    return;
  }
  bench::build_base_folders(base, id_files);
  bench::write_whole_file(finished, "");
}

// The base folders, and Qt's offscreen platform for the programs started from here.
void point_programs_at(const fs::path& base) {
  bench::point_base_folders_at(base);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  fs::create_directories(base / "runtime");
  fs::permissions(base / "runtime", fs::perms::owner_all);
}

// ---- child processes ----

int child_listing() {
  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_ms();
  const std::vector<fs::path> roots = tessaroll::default_scan_roots();
  std::vector<tessaroll::InstallationIdRow> rows = tessaroll::scan_installation_roots(roots);
  tessaroll::complete_listing(rows, roots);
  std::printf("rows=%zu listing_ms=%.1f listing_cpu_ms=%.1f peak_mib=%.1f\n", rows.size(),
              ms_since(start), cpu_ms() - cpu_start, peak_resident_mib());
  std::fflush(stdout);
  std::_Exit(0);
}

// Stays until it is ended, as the program does.
int child_empty_window(char* program) {
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  QApplication application(qt_argc, qt_argv);
  QWidget window;
  window.setMinimumSize(760, 480);  // the program's minimum size
  window.show();
  return QApplication::exec();
}

// ---- the parent ----

// The sum of user and system time of `pid` so far, in clock ticks; -1 once it is gone.
long long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) {
    return -1;
  }
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) {  // utime, stime
      ticks += std::atoll(field.c_str());
    }
  }
  return ticks;
}

// The one child of `pid` (GNU time's child), or 0 while there is none.
pid_t only_child(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// Runs `command` under /usr/bin/time -v, waits until the program has been idle for a second
// (at most 10 minutes), ends it and answers GNU time's maximum resident set size in MiB.
double peak_under_gnu_time(const std::vector<std::string>& command) {
  char report[] = "/tmp/tessaroll-memory-bench-time-XXXXXX";
  const int report_fd = ::mkstemp(report);
  if (report_fd < 0) {
    std::perror("mkstemp");
    std::exit(2);
  }
  ::close(report_fd);
  std::vector<std::string> args = {"/usr/bin/time", "-v", "-o", report};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t time_pid = ::fork();
  if (time_pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  pid_t program = 0;
  long long last = -1;
  int idle_polls = 0;
  for (int poll = 0; poll < 6000 && idle_polls < 10; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (program == 0) {
      program = only_child(time_pid);
      continue;
    }
    const long long ticks = cpu_ticks(program);
    idle_polls = ticks == last ? idle_polls + 1 : 0;
    last = ticks;
  }
  if (program != 0) {
    ::kill(program, SIGTERM);
  }
  int status = 0;
  ::waitpid(time_pid, &status, 0);
  std::ifstream text(report);
  std::string line;
  double kib = -1;
  while (std::getline(text, line)) {
    if (const auto at = line.find("Maximum resident set size (kbytes): ");
        at != std::string::npos) {
      kib = std::strtod(line.c_str() + at + 36, nullptr);
    }
  }
  fs::remove(report);
  if (kib < 0) {
    std::fprintf(stderr, "no figure from GNU time for %s\n", command.front().c_str());
    std::exit(1);
  }
  return kib / 1024.0;
}

// Runs `program mode` and parses its one line "key=value ...".
std::map<std::string, double> run_child(const std::string& program, const std::string& mode) {
  const std::string command = "'" + program + "' " + mode;
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[512] = {};
  if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr || ::pclose(pipe) != 0) {
    std::fprintf(stderr, "%s failed\n", command.c_str());
    std::exit(1);
  }
  std::map<std::string, double> values;
  std::istringstream pairs(line);
  std::string pair;
  while (pairs >> pair) {
    if (const auto equals = pair.find('='); equals != std::string::npos) {
      values[pair.substr(0, equals)] = std::strtod(pair.c_str() + equals + 1, nullptr);
    }
  }
  return values;
}

struct Build {
  std::string name;
  std::string bench;    // a memory_bench
  std::string program;  // the tessaroll beside it
};

std::string program_beside(const std::string& bench) {
  return (fs::path(bench).parent_path().parent_path() / "app" / "tessaroll").string();
}

std::string shown(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.1f (%.1f to %.1f)", values[values.size() / 2], values.front(),
                values.back());
  return text;
}

int parent(const std::vector<Build>& builds, std::size_t id_files, int rounds, fs::path base) {
  const bool keep = !base.empty();
  char pattern[] = "/tmp/tessaroll-memory-bench-XXXXXX";
  if (!keep) {
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      return 2;
    }
    base = pattern;
  }
  build_tree(base, id_files);
  bench::mark_update_checked_today(base);
  point_programs_at(base);
  for (const Build& build : builds) {  // warm-up; the first start writes the own ID file
    peak_under_gnu_time({build.program});
    run_child(build.bench, "listing");
  }
  std::map<std::string, std::map<std::string, std::vector<double>>> samples;
  std::vector<double> empty_window;
  for (int round = 0; round < rounds; ++round) {
    for (const Build& build : builds) {
      for (const auto& [key, value] : run_child(build.bench, "listing")) {
        samples[build.name][key].push_back(value);
      }
      samples[build.name]["program_mib"].push_back(peak_under_gnu_time({build.program}));
    }
    empty_window.push_back(peak_under_gnu_time({builds.front().bench, "empty-window"}));
  }
  std::printf("%zu ID files, median (lowest to highest) of %d rounds\n", id_files, rounds);
  std::printf("%-14s %8s %24s %24s %24s %24s\n", "build", "rows", "listing wall (ms)",
              "listing CPU (ms)", "listing peak (MiB)", "program peak (MiB)");
  for (const Build& build : builds) {
    auto& figures = samples[build.name];
    std::printf("%-14s %8.0f %24s %24s %24s %24s\n", build.name.c_str(), figures["rows"].front(),
                shown(figures["listing_ms"]).c_str(), shown(figures["listing_cpu_ms"]).c_str(),
                shown(figures["peak_mib"]).c_str(), shown(figures["program_mib"]).c_str());
  }
  std::printf("%-14s %8s %24s %24s %24s %24s\n", "empty window", "", "", "", "",
              shown(empty_window).c_str());
  if (!keep) {
    fs::remove_all(base);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "listing") {
    return child_listing();
  }
  if (mode == "empty-window") {
    return child_empty_window(argv[0]);
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<Build> builds = {{"this build", self, program_beside(self)}};
  std::size_t id_files = 100'000;
  int rounds = 3;
  fs::path tree;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--before") {
      builds.push_back({"before", argv[i + 1], program_beside(argv[i + 1])});
    } else if (option == "--files") {
      id_files = static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
    } else if (option == "--tree") {
      tree = argv[i + 1];
    } else if (option == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  return parent(builds, id_files, rounds, tree);
}
