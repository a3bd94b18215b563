// Times the start of the program as the user sees it: from exec to the first paint of its window
// on an X server, beside two yardsticks of the same size built against the same Qt: an empty Qt
// Widgets window (bench/empty_window.cpp), and a window with the kinds of text and controls that
// the program's window has, built from stock widgets (bench/text_window.cpp).
//
//   build/bench/bench/start_bench [--rounds N] [--ids 10,1000,10000,100000]
//                                 [--program NAME=PATH]... [--use-display]
//
// The benchmark starts an Xvfb of its own (or, with --use-display, uses $DISPLAY), listens on the
// root window for new top-level windows, puts a damage watch (XDamage) on each as it is created
// and takes the first damage of a mapped one as the first paint: the moment the pixels of the
// window reach the server. The child is then killed and its processor time (user and system)
// read from its rusage. Each count of ID files gets generated base folders (each ID file in a
// product folder of its own below the per-user programs folder) with the update check already
// done today (the state file says so), so no fetch runs. The programs take turns within each
// round; one start of each before the rounds warms the caches, makes the program's own ID file
// and gives the size of the program's window, which the yardsticks then take.
//
// --program may be given several times (the program of an older commit beside this one); by
// default the program of this build is timed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/base_folders.h"
#include "bench/figures.h"
#include "bench/programs_tree.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "start_bench: %s\n", what.c_str());
  std::exit(2);
}

struct Program {
  std::string name;
  std::string path;
  bool takes_window_size = false;  // a yardstick: takes the window size as its arguments
};

struct Start {
  double wall_ms = 0;
  double cpu_ms = 0;
  int width = 0;
  int height = 0;
};

// Starts an Xvfb of its own and answers its display name.
std::string start_xvfb(pid_t& server) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  server = ::fork();
  if (server == 0) {
    const int fd = ::dup(ready[1]);  // without O_CLOEXEC, for the server
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    const std::string fd_text = std::to_string(fd);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1920x1200x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  std::string number;
  char c = 0;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(ready[0]);
  if (number.empty()) {
    fail("Xvfb did not start (Debian's xvfb)");
  }
  return ":" + number;
}

class StartWatch {
 public:
  explicit StartWatch(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
      fail("cannot connect to " + display);
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
      fail("the X server has no DAMAGE extension");
    }
    damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    std::free(xcb_damage_query_version_reply(connection_,
                                             xcb_damage_query_version(connection_, 1, 1), nullptr));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~StartWatch() { xcb_disconnect(connection_); }

  // Runs `argv` with its output thrown away, until its first painted top-level window.
  Start run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    windows_.clear();
    mapped_.clear();
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Start result;
    xcb_window_t painted = XCB_NONE;
    const int fd = xcb_get_file_descriptor(connection_);
    while (painted == XCB_NONE) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (painted == XCB_NONE) {
          painted = take(event);
          if (painted != XCB_NONE) {
            result.wall_ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          }
        }
        std::free(event);
      }
      if (painted != XCB_NONE) {
        break;
      }
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        fail(args.front() + " ended before its window was painted");
      }
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, 50);
      if (xcb_connection_has_error(connection_)) {
        fail("lost the X server");
      }
    }

    const auto geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, painted), nullptr);
    if (geometry != nullptr) {
      result.width = geometry->width;
      result.height = geometry->height;
      std::free(geometry);
    }
    for (const auto& [window, damage] : windows_) {
      xcb_damage_destroy(connection_, damage);
    }
    xcb_flush(connection_);
    ::kill(child, SIGKILL);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    const auto ms = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    result.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    // The server's answers to the destroyed watches and windows: nothing to keep.
    xcb_aux_sync();
    return result;
  }

 private:
  // Notes a new or mapped top-level window; answers the window on its first damage after it
  // was mapped.
  xcb_window_t take(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (created->parent == root_ && !windows_.contains(created->window)) {
        const xcb_damage_damage_t damage = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(connection_);
        windows_[created->window] = damage;
      }
    } else if (type == XCB_MAP_NOTIFY) {
      mapped_.insert(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
    } else if (type == damage_event_) {
      const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
      if (mapped_.contains(damaged->drawable)) {
        return damaged->drawable;
      }
    }
    return XCB_NONE;
  }

  void xcb_aux_sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      std::free(event);
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  std::uint8_t damage_event_ = 0;
  std::map<xcb_window_t, xcb_damage_damage_t> windows_;
  std::set<xcb_window_t> mapped_;
};

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

// "median (p25–p75)"; times in whole milliseconds, ratios with two decimals.
std::string quartiles(std::vector<double> values, bool ratio = false) {
  std::sort(values.begin(), values.end());
  char text[64];
  const char* format = ratio ? "%.2f (%.2f–%.2f)" : "%.0f (%.0f–%.0f)";
  std::snprintf(text, sizeof text, format, percentile(values, 0.5), percentile(values, 0.25),
                percentile(values, 0.75));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  std::vector<std::size_t> counts{10, 1'000, 10'000, 100'000};
  // The two yardsticks come first: the empty window, then the window with text and controls.
  std::vector<Program> programs{{"empty window", EMPTY_WINDOW_PATH, true},
                                {"text window", TEXT_WINDOW_PATH, true}};
  constexpr std::size_t YARDSTICKS = 2;
  bool use_display = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--ids" && i + 1 < argc) {
      counts = bench::parse_counts(argv[++i]);
    } else if (arg == "--program" && i + 1 < argc) {
      const std::string value = argv[++i];
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) {
        fail("--program takes NAME=PATH");
      }
      programs.push_back({value.substr(0, equals), fs::absolute(value.substr(equals + 1))});
    } else if (arg == "--use-display") {
      use_display = true;
    } else {
      fail("unknown argument " + arg);
    }
  }
  if (programs.size() == YARDSTICKS) {
    programs.push_back({"tessaroll", TESSAROLL_PATH});
  }

  char pattern[] = "/tmp/tessaroll-start-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    fail("mkdtemp");
  }
  const fs::path scratch = pattern;
  pid_t server = 0;
  std::string display;
  if (use_display) {
    const char* given = std::getenv("DISPLAY");
    if (given == nullptr || *given == '\0') {
      fail("--use-display without DISPLAY");
    }
    display = given;
  } else {
    display = start_xvfb(server);
  }
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
  StartWatch watch(display);

  std::printf(
      "Exec to the first painted window on %s, milliseconds, median (p25–p75) of %d "
      "rounds; ratios to the empty window and to the text window taken within each round\n",
      display.c_str(), rounds);
  std::printf("%9s  %-14s %22s %22s %16s %16s %16s %16s\n", "ID files", "program", "wall", "CPU",
              "x empty, wall", "x empty, CPU", "x text, wall", "x text, CPU");
  for (const std::size_t id_files : counts) {
    const fs::path base = scratch / std::to_string(id_files);
    bench::build_base_folders(base, id_files);
    bench::mark_update_checked_today(base);
    bench::point_base_folders_at(base);

    // Warm-up, and the size of the program's window for the yardsticks.
    Start sized;
    for (std::size_t p = YARDSTICKS; p < programs.size(); ++p) {
      sized = watch.run({programs[p].path});
    }
    const auto command = [&](const Program& program) {
      if (!program.takes_window_size) {
        return std::vector<std::string>{program.path};
      }
      return std::vector<std::string>{program.path, std::to_string(sized.width),
                                      std::to_string(sized.height)};
    };
    for (std::size_t p = 0; p < YARDSTICKS; ++p) {
      watch.run(command(programs[p]));
    }

    std::vector<std::vector<Start>> starts(programs.size());
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t p = 0; p < programs.size(); ++p) {
        starts[p].push_back(watch.run(command(programs[p])));
      }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
      std::vector<double> wall, cpu;
      std::vector<double> wall_ratio[YARDSTICKS], cpu_ratio[YARDSTICKS];
      for (std::size_t r = 0; r < starts[p].size(); ++r) {
        wall.push_back(starts[p][r].wall_ms);
        cpu.push_back(starts[p][r].cpu_ms);
        for (std::size_t y = 0; y < YARDSTICKS; ++y) {
          wall_ratio[y].push_back(starts[p][r].wall_ms / starts[y][r].wall_ms);
          cpu_ratio[y].push_back(starts[p][r].cpu_ms / std::max(starts[y][r].cpu_ms, 1.0));
        }
      }
      std::printf("%9zu  %-14s %22s %22s", id_files, programs[p].name.c_str(),
                  quartiles(wall).c_str(), quartiles(cpu).c_str());
      for (std::size_t y = 0; y < YARDSTICKS; ++y) {
        std::printf(" %16s %16s", p == y ? "1" : quartiles(wall_ratio[y], true).c_str(),
                    p == y ? "1" : quartiles(cpu_ratio[y], true).c_str());
      }
      std::printf("\n");
    }
    std::printf("%9s  window %dx%d\n", "", sized.width, sized.height);
    std::fflush(stdout);
    bench::remove_tree(base);  // far faster than remove_all at 100,000
  }
  fs::remove_all(scratch);
  if (server > 0) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  }
  return 0;
}
