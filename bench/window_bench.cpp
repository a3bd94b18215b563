// Times the first sight of the window, and the table fill at 100,000 rows.
//
//   build/bench/bench/window_bench [rounds]     (default 5 rounds per figure)
//
// Start-up: a generated per-user programs folder with 10,000 and with 100,000 ID files (one per
// app folder, beside an .exe, and ten products in the maker folder). Each round starts a fresh
// process that runs the program's start-up on Qt's offscreen platform, with the base-folder
// variables pointing into the tree, and reports when the table has been painted for the first
// time. Beside it, in turns, a fresh process makes the same listing without a window (scan and
// completion) and one fills the table with as many rows and paints it; what the start-up costs
// beyond the two is the rest, round by round, in wall-clock and in processor time (the latter
// is much less disturbed by other work on the machine). The update fetch answers at once with
// a failure, as offline.
//
// Table fill: 100,000 rows in the widget-item table that the window used before (rebuilt here
// as the yardstick) against the view over the rows, each in a fresh process: the time of the
// fill call, the time until the filled table has been painted, and the heap and resident memory
// that the table adds to the rows it shows.

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/listing_table.h"
#include "app/startup.h"
#include "app/toolkit_translations.h"
#include "bench/base_folders.h"
#include "bench/process_times.h"
#include "discovery/listing_completion.h"
#include "inventory/installation_id_row.h"
#include "inventory/scan.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

using bench::cpu_ms;
using bench::ms_since;

// Heap in use, the allocator's own mapped blocks included.
double heap_mib() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const char* field) {
  FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) {
    return 0;
  }
  char line[256];
  double kib = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      kib = std::strtod(line + length + 1, nullptr);
    }
  }
  std::fclose(file);
  return kib / 1024.0;
}

// Synthetic rows shaped like a real listing: product names, IDs of both forms, some products
// without an ID, places of varied length.
std::vector<tessaroll::InstallationIdRow> synthetic_rows(std::size_t count) {
  std::mt19937_64 random(7);
  std::vector<tessaroll::InstallationIdRow> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string product = "Produkt " + std::to_string(i % 5000) + " Werkstatt";
    const std::string path = "Vendor " + std::to_string(i / 1000) + "\\App " + std::to_string(i) +
                             "\\Daten\\installation-id.txt";
    if (i % 50 == 49) {
      rows.emplace_back(product, "", "Kennung fehlt", "c:\\programme\\app " + std::to_string(i));
    } else if (i % 3 == 0) {
      rows.emplace_back(product, "v2." + bench::random_uuid(random) + ".0a1b2c3d.4e5f6a7b", "v2",
                        path);
    } else {
      rows.emplace_back(product, bench::random_uuid(random), "UUID4 (legacy)", path);
    }
  }
  return rows;
}

// Notes the first paint of a table's viewport after arm().
class PaintWatch final : public QObject {
 public:
  void arm() { painted_ = false; }
  bool painted() const { return painted_; }
  void wait() {
    while (!painted_) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Let the paint that was seen finish and reach the window.
    QCoreApplication::processEvents();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->parent() != nullptr &&
        (watched->parent()->objectName() == QStringLiteral("listingTableView") ||
         watched->parent()->objectName() == QStringLiteral("listingTreeWidget"))) {
      painted_ = true;
    }
    return false;
  }

 private:
  bool painted_ = false;
};

// ---- child processes: each prints one line "key=value ..." ----

// The offscreen platform warns once per window that it cannot pass size hints on; that says
// nothing about the figures.
QtMessageHandler default_message_handler = nullptr;

void quiet_platform_warnings(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (!message.contains(QStringLiteral("propagateSizeHints"))) {
    default_message_handler(type, context, message);
  }
}

int child_start(char* program) {
  const Clock::time_point start = Clock::now();
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  QApplication application(qt_argc, qt_argv);
  tessaroll::install_toolkit_translations();  // as main() does
  PaintWatch watch;
  application.installEventFilter(&watch);
  const double app_ms = ms_since(start);

  tessaroll::QtDesktop desktop;
  const tessaroll::StartedProgram started = tessaroll::start_program(
      desktop, [](const std::string&) { return std::optional<std::string>(); });
  if (!started.window) {
    std::fprintf(stderr, "the start was refused\n");
    return 1;
  }
  const double built_ms = ms_since(start);
  watch.wait();
  const double shown_ms = ms_since(start);
  std::printf("rows=%zu app_ms=%.1f built_ms=%.1f shown_ms=%.1f cpu_ms=%.1f rss_mib=%.1f\n",
              started.window->listing().size(), app_ms, built_ms, shown_ms, cpu_ms(),
              status_mib("VmHWM"));
  std::fflush(stdout);
  std::_Exit(0);  // what happens after the first sight is not timed
}

int child_listing() {
  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_ms();
  const std::vector<fs::path> roots = tessaroll::default_scan_roots();
  std::vector<tessaroll::InstallationIdRow> rows = tessaroll::scan_installation_roots(roots);
  tessaroll::complete_listing(rows, roots);
  std::printf("rows=%zu listing_ms=%.1f listing_cpu_ms=%.1f\n", rows.size(), ms_since(start),
              cpu_ms() - cpu_start);
  std::fflush(stdout);
  std::_Exit(0);
}

// The table as the window filled it before: one widget item per row.
void fill_items(QTreeWidget& table, const std::vector<tessaroll::InstallationIdRow>& rows) {
  table.clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const tessaroll::InstallationIdRow& row = rows[i];
    const auto text = [](std::string_view utf8) {
      return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    const QString id =
        row.installation_id().empty() ? QStringLiteral("\u2014") : text(row.installation_id());
    auto* item = new QTreeWidgetItem(
        QStringList{text(row.product()), text(row.format()), id, text(row.relative_path())});
    item->setData(0, Qt::UserRole, QString::number(i));
    items.append(item);
  }
  table.addTopLevelItems(items);
}

QTreeWidget* make_item_table(QWidget* parent) {
  auto* table = new QTreeWidget(parent);
  table->setObjectName(QStringLiteral("listingTreeWidget"));
  table->setColumnCount(4);
  table->setHeaderLabels({QStringLiteral("Produkt"), QStringLiteral("Format"),
                          QStringLiteral("Installationskennung"),
                          QStringLiteral("Lokaler Fundort")});
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setUniformRowHeights(true);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table->header()->setSectionsClickable(false);
  table->header()->setSectionResizeMode(QHeaderView::Fixed);
  const int widths[] = {160, 120, 285, 260};
  for (int i = 0; i < 4; ++i) {
    table->setColumnWidth(i, widths[i]);
  }
  return table;
}

int child_fill(char* program, bool items, std::size_t count) {
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  QApplication application(qt_argc, qt_argv);
  PaintWatch watch;
  application.installEventFilter(&watch);

  const std::vector<tessaroll::InstallationIdRow> rows = synthetic_rows(count);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QTreeWidget* item_table = items ? make_item_table(&window) : nullptr;
  tessaroll::ListingTable* view_table = items ? nullptr : new tessaroll::ListingTable(&window);
  layout->addWidget(items ? static_cast<QWidget*>(item_table) : view_table);
  window.resize(1000, 600);
  window.show();
  watch.wait();  // the empty table, painted once

  malloc_trim(0);
  const double heap_before = heap_mib();
  const double rss_before = status_mib("VmRSS");
  watch.arm();
  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_ms();
  if (items) {
    fill_items(*item_table, rows);
  } else {
    view_table->show_rows(rows);
  }
  const double fill_ms = ms_since(start);
  watch.wait();
  const double painted_ms = ms_since(start);
  const double painted_cpu_ms = cpu_ms() - cpu_start;
  std::printf("fill_ms=%.3f painted_ms=%.1f painted_cpu_ms=%.1f heap_mib=%.1f rss_mib=%.1f\n",
              fill_ms, painted_ms, painted_cpu_ms, heap_mib() - heap_before,
              status_mib("VmHWM") - rss_before);
  std::fflush(stdout);
  std::_Exit(0);
}

// ---- the parent ----

// Runs this program with `args` and parses its one line of output; "wall_ms" is the time from
// the start of the process to that line.
std::map<std::string, double> run_child(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  std::vector<char*> argv;
  static std::string self = fs::read_symlink("/proc/self/exe").string();
  argv.push_back(self.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char buffer[512];
  ssize_t got = 0;
  double wall_ms = -1;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) {
    line.append(buffer, static_cast<std::size_t>(got));
    if (wall_ms < 0 && line.find('\n') != std::string::npos) {
      wall_ms = ms_since(start);
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || wall_ms < 0) {
    std::fprintf(stderr, "child %s failed\n", args.front().c_str());
    std::exit(1);
  }
  std::map<std::string, double> values{{"wall_ms", wall_ms}};
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find_first_of(" \n", at), line.size());
    const std::string pair = line.substr(at, end - at);
    if (const std::size_t equals = pair.find('='); equals != std::string::npos) {
      values[pair.substr(0, equals)] = std::strtod(pair.c_str() + equals + 1, nullptr);
    }
    at = end + 1;
  }
  return values;
}

struct Spread {
  double median;
  double low;
  double high;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// Medians of each key over `rounds` runs of each child, the children taking turns.
// The samples of each key over `rounds` runs of each child, the children taking turns, so that
// sample r of one child was taken next to sample r of the others.
using Samples = std::map<std::string, std::vector<double>>;

std::vector<Samples> alternate(const std::vector<std::vector<std::string>>& children, int rounds) {
  std::vector<Samples> samples(children.size());
  for (const auto& child : children) {
    run_child(child);  // warm-up: caches, and the own ID file on the first start
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      for (const auto& [key, value] : run_child(children[i])) {
        samples[i][key].push_back(value);
      }
    }
  }
  return samples;
}

std::string shown(const Spread& value) {
  char text[64];
  const char* format = std::max(std::fabs(value.low), std::fabs(value.high)) < 10
                           ? "%.2f (%.2f to %.2f)"
                           : "%.0f (%.0f to %.0f)";
  std::snprintf(text, sizeof text, format, value.median, value.low, value.high);
  return text;
}

int parent(int rounds) {
  char pattern[] = "/tmp/tessaroll-window-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path scratch = pattern;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);

  std::printf(
      "Start-up on the offscreen platform, milliseconds, median (lowest to highest) of %d rounds\n",
      rounds);
  std::printf("%9s %-5s %26s %26s %26s %26s\n", "ID files", "ms", "start to shown window",
              "listing alone", "table fill + paint", "rest, round by round");
  for (const std::size_t id_files : {std::size_t{10'000}, std::size_t{100'000}}) {
    const fs::path base = scratch / std::to_string(id_files);
    bench::build_base_folders(base, id_files);
    bench::point_base_folders_at(base);
    const std::string rows = std::to_string(id_files + 1);  // with the program's own ID
    const auto results = alternate({{"start"}, {"listing"}, {"fill-view", rows}}, rounds);
    const Samples& start = results[0];
    const Samples& listing = results[1];
    const Samples& fill = results[2];
    // What the start-up costs beyond the listing and the fill, round by round: the machine's
    // load drifts less within a round than across rounds. Once in wall-clock time, once in
    // processor time, which other processes on the machine disturb much less.
    const auto beyond = [&](const char* start_key, const char* listing_key, const char* fill_key) {
      std::vector<double> rest;
      for (std::size_t r = 0; r < start.at(start_key).size(); ++r) {
        rest.push_back(start.at(start_key)[r] - listing.at(listing_key)[r] - fill.at(fill_key)[r]);
      }
      return spread(rest);
    };
    const auto line = [&](const char* what, const char* start_key, const char* listing_key,
                          const char* fill_key) {
      std::printf("%9zu %-5s %26s %26s %26s %26s\n", id_files, what,
                  shown(spread(start.at(start_key))).c_str(),
                  shown(spread(listing.at(listing_key))).c_str(),
                  shown(spread(fill.at(fill_key))).c_str(),
                  shown(beyond(start_key, listing_key, fill_key)).c_str());
    };
    line("wall", "wall_ms", "listing_ms", "painted_ms");
    line("cpu", "cpu_ms", "listing_cpu_ms", "painted_cpu_ms");
    std::printf(
        "          in the process: QApplication %.0f, built %.0f, painted %.0f; %.0f rows; "
        "peak resident %.0f MiB\n",
        spread(start.at("app_ms")).median, spread(start.at("built_ms")).median,
        spread(start.at("shown_ms")).median, spread(start.at("rows")).median,
        spread(start.at("rss_mib")).median);
    std::fflush(stdout);
    fs::remove_all(base);
  }

  std::printf("\nTable fill at 100,000 rows, median (lowest to highest) of %d rounds\n", rounds);
  std::printf("%-22s %26s %26s %26s %10s %10s\n", "table", "fill call (ms)", "until painted (ms)",
              "processor until painted", "heap", "resident");
  const auto fills = alternate({{"fill-items", "100000"}, {"fill-view", "100000"}}, rounds);
  const char* names[] = {"widget items (before)", "view over the rows"};
  for (std::size_t i = 0; i < fills.size(); ++i) {
    std::printf("%-22s %26s %26s %26s %6.1f MiB %6.1f MiB\n", names[i],
                shown(spread(fills[i].at("fill_ms"))).c_str(),
                shown(spread(fills[i].at("painted_ms"))).c_str(),
                shown(spread(fills[i].at("painted_cpu_ms"))).c_str(),
                spread(fills[i].at("heap_mib")).median, spread(fills[i].at("rss_mib")).median);
  }
  fs::remove_all(scratch);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  default_message_handler = qInstallMessageHandler(quiet_platform_warnings);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "start") {
    return child_start(argv[0]);
  }
  if (mode == "listing") {
    return child_listing();
  }
  if ((mode == "fill-items" || mode == "fill-view") && argc > 2) {
    return child_fill(argv[0], mode == "fill-items",
                      static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)));
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  return parent(rounds);
}
