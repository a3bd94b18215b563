/*
 * Creates a seeded, randomly shaped programs tree on disk and counts what it made, and deletes
 * such a tree again. Builder::build makes the root and a maker folder of products with ID files
 * and near-miss decoys, then 120 app folders. Their folder budget is the target file count divided
 * by the mean of sample_files, split unevenly across the apps. fill recurses through each app,
 * making files, decoys, links and subfolders, and hands budget that the depth limit left unused to
 * the next sibling or app. Every make_ call and note_folder update the one TreeShape that build
 * returns.
 */
#include "bench/programs_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

namespace {

// Folder levels below the root; app folders are level 1.
constexpr std::size_t MAX_DEPTH = 14;
// Apps in the root, whatever the size: a larger tree has larger apps.
constexpr std::size_t APPS = 120;
// Each product holds one ID file, so the maker folder adds 20 to id_files whatever the target
// size.
constexpr std::size_t MAKER_PRODUCTS = 20;
// App 0's icon cache has exactly this many files, and fill caps the random files of any folder at
// WIDEST - 4.
constexpr std::size_t WIDEST = 2000;
// The mean of sample_files(), which turns the wanted number of files into folders.
constexpr double MEAN_FILES_PER_FOLDER = 8.35;

constexpr std::array<std::string_view, 64> WORDS = {
    "core",      "util",         "common",       "render",     "net",           "crypto",
    "ui",        "widgets",      "gfx",          "media",      "audio",         "video",
    "codec",     "font",         "text",         "i18n",       "shell",         "sync",
    "store",     "cache",        "log",          "trace",      "test",          "proto",
    "fixtures",  "schema",       "types",        "dist",       "build",         "esm",
    "cjs",       "umd",          "src",          "lib",        "assets",        "images",
    "icons",     "themes",       "styles",       "templates",  "plugins",       "extensions",
    "modules",   "vendor",       "third_party",  "runtime",    "site-packages", "__pycache__",
    "Scripts",   "DLLs",         "Tools",        "share",      "locale",        "LC_MESSAGES",
    "help",      "docs",         "examples",     "resources",  "bin",           "node_modules",
    "platforms", "imageformats", "translations", "swiftshader"};

// Multibyte UTF-8 names, some with spaces and parentheses, which count_name tallies as non-ASCII.
constexpr std::array<std::string_view, 16> NON_ASCII = {"Übersetzungen",
                                                        "Benutzeroberfläche",
                                                        "Schriftarten für Überschriften",
                                                        "日本語",
                                                        "简体中文",
                                                        "한국어",
                                                        "Русский язык",
                                                        "Ελληνικά",
                                                        "Español (México)",
                                                        "Français",
                                                        "Türkçe",
                                                        "Čeština",
                                                        "Português (Brasil)",
                                                        "العربية",
                                                        "Ünïcødé-Ressourcen",
                                                        "Größenänderung"};

constexpr std::array<std::string_view, 20> EXTENSIONS = {
    ".dll", ".exe", ".pak", ".js", ".json", ".py",  ".pyc",      ".png", ".svg",  ".txt",
    ".dat", ".bin", ".mo",  ".qm", ".ttf",  ".xml", ".manifest", ".map", ".d.ts", ".md"};

// Taken in turn by app index; from the 17th app on they repeat with a number appended.
constexpr std::array<std::string_view, 16> APP_NAMES = {"Microsoft VS Code",
                                                        "Discord",
                                                        "Python311",
                                                        "GitHubDesktop",
                                                        "Obsidian",
                                                        "Spotify",
                                                        "Programs-Blender",
                                                        "Postman",
                                                        "Figma",
                                                        "Slack",
                                                        "Zoom",
                                                        "Notion",
                                                        "Git",
                                                        "Miniconda3",
                                                        "Signal",
                                                        "Übersetzer Pro"};

// One character away from the ID file's name, so the name test must look at all of it.
constexpr std::array<std::string_view, 9> ONE_OFF = {
    "installation-id.txz",  "installation_id.txt",     "instaIlation-id.txt",
    "installation-ld.txt",  "lnstallation-id.txt",     "installation-id.tx",
    "installation-id.txt~", "installation-id.txt.bak", "installation-id,txt"};

// The ID file's name in other letter cases: read by the scan, which then finds no ID inside.
constexpr std::array<std::string_view, 3> CASE_VARIANTS = {
    "Installation-ID.txt", "INSTALLATION-ID.TXT", "installation-Id.Txt"};

// Builds the message from `what` and the name, such as "mkdir icon-cache", with the errno of the
// call that just failed.
[[noreturn]] void fail(const char* what, std::string_view name) {
  throw std::system_error(errno, std::generic_category(),
                          std::string(what) + " " + std::string(name));
}

// UTF-8 sets the high bit in every byte of a non-ASCII character, so one such byte marks the name.
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

class Builder {
 public:
  explicit Builder(std::uint64_t seed) : random_(seed) {}

  TreeShape build(const fs::path& root, std::size_t target_files) {
    // mkdir fails if root already exists, so the caller must give a fresh path; the root counts as
    // the first folder.
    if (::mkdir(root.c_str(), 0755) != 0) {
      fail("mkdir", root.native());
    }
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
      fail("open", root.native());
    }
    ++shape_.folders;
    Names used;
    build_maker_folder(root_fd, used);

    // The folders of the apps, split unevenly: a few big apps, many small ones.
    const auto folders =
        static_cast<std::size_t>(static_cast<double>(target_files) / MEAN_FILES_PER_FOLDER);
    // Example: 100,000 target files give 11,976 folders. 42 already exist (root, maker, 20
    // products, 20 bin folders) and the 120 app folders count too, leaving 11,814 to split.
    // std::min keeps a small target from wrapping the subtraction.
    std::vector<std::size_t> budgets =
        split(folders - std::min(folders, shape_.folders + APPS), APPS, 1.3);
    // Budget an app could not use below MAX_DEPTH is added to the next app's; whatever the last
    // app leaves is dropped.
    std::size_t carried = 0;
    for (std::size_t app = 0; app < APPS; ++app) {
      // App 17, for instance, takes the second name plus " 2", since 17 / 16 + 1 = 2.
      std::string name(APP_NAMES[app % APP_NAMES.size()]);
      if (app >= APP_NAMES.size()) {
        name += " " + std::to_string(app / APP_NAMES.size() + 1);
      }
      const int fd = make_folder(root_fd, unique(name, used));
      // Names reserved before fill runs, so its random names cannot clash with the icon cache or
      // the ID file; fill continues this set.
      Names app_names;
      if (app == 0) {
        // The widest folder: an app's icon set.
        const int icons = make_folder(fd, unique("icon-cache", app_names));
        for (std::size_t i = 0; i < WIDEST; ++i) {
          make_file(icons, "icon-" + std::to_string(i) + (i % 2 == 0 ? ".png" : ".svg"));
        }
        // Recorded here because fill never sees the icon cache, which sits at depth 2.
        note_folder(WIDEST, 2);
        ::close(icons);
      }
      // Apps 0, 5, 10 up to 115: 24 of the 120.
      if (app % 5 == 0) {
        // Other products that keep an ID file the same way: as many in a larger tree.
        make_file(fd, unique("installation-id.txt", app_names), new_id());
        ++shape_.id_files;
      }
      carried = fill(fd, 1, budgets[app] + carried, true, std::move(app_names));
      ::close(fd);
    }
    note_folder(used.size(), 0);
    ::close(root_fd);
    return shape_;
  }

 private:
  using Names = std::unordered_set<std::string>;

  // n must be above zero; every call passes a positive constant or size.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  // `total` split into `parts` uneven shares that add up to it.
  std::vector<std::size_t> split(std::size_t total, std::size_t parts, double spread) {
    // Lognormal weights with sigma `spread`: most shares are small, a few large.
    std::lognormal_distribution<double> weight(0, spread);
    std::vector<double> weights(parts);
    double sum = 0;
    for (double& w : weights) {
      w = weight(random_);
      sum += w;
    }
    std::vector<std::size_t> shares(parts);
    std::size_t given = 0;
    for (std::size_t i = 0; i < parts; ++i) {
      shares[i] = static_cast<std::size_t>(static_cast<double>(total) * weights[i] / sum);
      given += shares[i];
    }
    // Shares are floored, and the remainder goes to the largest weight so the total is exact.
    // Example: total 10, weights 1, 2, 1 give 2, 5, 2, and the missing 1 makes them 2, 6, 2.
    // `parts` must be at least one, which fill guarantees.
    shares[static_cast<std::size_t>(std::max_element(weights.begin(), weights.end()) -
                                    weights.begin())] += total - given;
    return shares;
  }

  // Otherwise tries "name (2)", "name (3)" and so on, recording the chosen name: a second "core"
  // becomes "core (2)".
  std::string unique(std::string name, Names& used) {
    if (used.insert(name).second) {
      return name;
    }
    for (int n = 2;; ++n) {
      std::string other = name + " (" + std::to_string(n) + ")";
      if (used.insert(other).second) {
        return other;
      }
    }
  }

  // Links do not pass through here; 60 bytes is the least a long_name can have.
  void count_name(std::string_view name) {
    shape_.non_ascii_names += !is_ascii(name);
    shape_.long_names += name.size() >= 60;
  }

  int make_folder(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0) {
      fail("mkdir", name);
    }
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      fail("open", name);
    }
    ++shape_.folders;
    count_name(name);
    return fd;
  }

  void make_file(int folder, const std::string& name, std::string_view content = {}) {
    // An empty file needs no descriptor; with content, O_EXCL makes an existing name an error, and
    // so does a short write.
    if (content.empty()) {
      if (::mknodat(folder, name.c_str(), S_IFREG | 0644, 0) != 0) {
        fail("mknod", name);
      }
    } else {
      const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 ||
          ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        fail("write", name);
      }
      ::close(fd);
    }
    ++shape_.files;
    count_name(name);
  }

  void make_link(int folder, std::string_view target, const std::string& name) {
    if (::symlinkat(std::string(target).c_str(), folder, name.c_str()) != 0) {
      fail("symlink", name);
    }
    ++shape_.links;
  }

  void note_folder(std::size_t entries, std::size_t depth) {
    shape_.widest = std::max(shape_.widest, entries);
    shape_.deepest = std::max(shape_.deepest, depth);
  }

  // 32 hex digits grouped 8-4-4-4-12, digit 12 fixed to '4' and digit 16 one of 8, 9, a, b (the
  // random UUID layout), then CRLF.
  std::string new_id() {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) {
        id += '-';
      }
      id += i == 12 ? '4' : i == 16 ? HEX[8 + below(4)] : HEX[below(16)];
    }
    return id + "\r\n";
  }

  std::string word() { return std::string(WORDS[below(WORDS.size())]); }

  // 60 to 140 bytes, like the assembly and package names of .NET and Windows apps.
  std::string long_name() {
    std::string name = "Microsoft.Windows";
    // The bound is drawn anew on each pass, so the stop point varies. Each added word gets its
    // last letter upper-cased, so ".core" becomes ".corE".
    while (name.size() < 60 + below(80)) {
      name += "." + word();
      name[name.size() - 1] = static_cast<char>(std::toupper(name.back()));
    }
    return name + "_" + std::to_string(below(100000)) + ".0.22621";
  }

  std::string file_name() {
    const std::string_view extension = EXTENSIONS[below(EXTENSIONS.size())];
    // Out of 100: 5 non-ASCII, 6 long, 29 two words joined by a dash, 60 a word with a number
    // below 1000.
    const std::size_t kind = below(100);
    if (kind < 5) {
      return std::string(NON_ASCII[below(NON_ASCII.size())]) + std::string(extension);
    }
    if (kind < 11) {
      return long_name() + std::string(extension);
    }
    if (kind < 40) {
      return word() + "-" + word() + std::string(extension);
    }
    return word() + std::to_string(below(1000)) + std::string(extension);
  }

  std::string folder_name() {
    // Out of 100: 5 non-ASCII, 8 long, 7 version-like such as "12.3.145", 25 two words, 55 one
    // word.
    const std::size_t kind = below(100);
    if (kind < 5) {
      return std::string(NON_ASCII[below(NON_ASCII.size())]);
    }
    if (kind < 13) {
      return long_name();
    }
    if (kind < 20) {
      return std::to_string(below(30)) + "." + std::to_string(below(10)) + "." +
             std::to_string(below(300));
    }
    if (kind < 45) {
      return word() + "-" + word();
    }
    return word();
  }

  // Files in one folder: mostly a handful, some dozens, a few hundreds up to WIDEST.
  std::size_t sample_files() {
    // Weighted mean: 0.001 × 1149.5 + 0.029 × 50.5 + 0.22 × 14.5 + 0.4 × 5.5 + 0.35 × 1 ≈ 8.35.
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    if (u < 0.001) {
      return 300 + below(WIDEST - 300);
    }
    if (u < 0.030) {
      return 21 + below(60);
    }
    if (u < 0.250) {
      return 9 + below(12);
    }
    if (u < 0.650) {
      return 3 + below(6);
    }
    return below(3);
  }

  std::size_t sample_subfolders() {
    // Out of 100: 35 get one subfolder, 35 two or three, 22 four to eight, 7 nine to 30, 1 between
    // 31 and 120.
    const std::size_t u = below(100);
    if (u < 35) {
      return 1;
    }
    if (u < 70) {
      return 2 + below(2);
    }
    if (u < 92) {
      return 4 + below(5);
    }
    if (u < 99) {
      return 9 + below(22);
    }
    return 31 + below(90);
  }

  // Fills the folder open at `fd` at `depth` and makes up to `budget` folders below it;
  // answers the part of the budget that the depth limit left unused.
  std::size_t fill(int fd, std::size_t depth, std::size_t budget, bool app_root, Names used = {}) {
    std::size_t files = sample_files();
    // App roots always get the two uninstaller files and at least four random ones.
    if (app_root) {
      make_file(fd, unique("unins000.exe", used));
      make_file(fd, unique("unins000.dat", used));
      files = std::max<std::size_t>(files, 4);
    }
    files = std::min(files, WIDEST - 4);
    for (std::size_t i = 0; i < files; ++i) {
      make_file(fd, unique(file_name(), used));
    }
    // Rare decoys, each drawn per folder: 2% a name one character off, 0.4% a case variant holding
    // no ID, 1.2% a pair of links, 0.05% a link named like the ID file.
    if (chance(0.02)) {
      make_file(fd, unique(std::string(ONE_OFF[below(ONE_OFF.size())]), used));
      ++shape_.other_decoys;
    }
    if (chance(0.004)) {
      make_file(fd, unique(std::string(CASE_VARIANTS[below(CASE_VARIANTS.size())]), used),
                "profile=default\r\n");
      ++shape_.case_decoys;
    }
    if (chance(0.012)) {
      // Links as installers leave them: to the app's own folder, to a file, dangling.
      make_link(fd, "..", unique("current", used));
      make_link(fd, "../LICENSE.txt", unique("LICENSE", used));
    }
    if (chance(0.0005)) {
      // A link that bears the ID file's name but leads to a folder: no file entry.
      make_link(fd, ".", unique("installation-id.txt", used));
      ++shape_.other_decoys;
    }
    // At MAX_DEPTH or with no budget the whole budget goes back for a later sibling or app.
    std::size_t unused = budget;
    if (budget > 0 && depth < MAX_DEPTH) {
      // Each subfolder uses one unit and the rest is split. Example: budget 5 with 8 sampled gives
      // 5 subfolders with shares of 0, so each gets only what earlier siblings left.
      const std::size_t count = std::min(sample_subfolders(), budget);
      const std::vector<std::size_t> shares = split(budget - count, count, 1.5);
      unused = 0;
      for (std::size_t i = 0; i < count; ++i) {
        std::string name = folder_name();
        if (chance(0.0005)) {
          name = "installation-id.txt";  // a folder so named is never read
          ++shape_.other_decoys;
        }
        const int child = make_folder(fd, unique(std::move(name), used));
        // A child's leftover goes to the next child, and the last one's returns to the caller;
        // each subfolder starts a new name set.
        unused = fill(child, depth + 1, shares[i] + unused, false);
        ::close(child);
      }
    }
    // `used` holds every name made here (files, links, subfolders), so its size is the entry
    // count.
    note_folder(used.size(), depth);
    return unused;
  }

  void build_maker_folder(int root_fd, Names& used) {
    const int maker = make_folder(root_fd, unique("VelmoraSoftware", used));
    Names products;
    for (std::size_t p = 0; p < MAKER_PRODUCTS; ++p) {
      const int product = make_folder(maker, unique("Product " + std::to_string(p), products));
      make_file(product, "installation-id.txt.bak", "decoy");
      make_file(product, "Product.exe");
      // Products 0, 4, 8, 12 and 16 use the exact name; the rest use the case variant at p % 3.
      make_file(product, std::string(p % 4 == 0 ? "installation-id.txt" : CASE_VARIANTS[p % 3]),
                new_id());
      ++shape_.id_files;
      const int bin = make_folder(product, "bin");
      for (int i = 0; i < 20; ++i) {
        make_file(bin, "module" + std::to_string(i) + ".dll");
      }
      make_file(bin, "installation_id.txt", "decoy");
      ++shape_.other_decoys;
      // bin holds 20 modules and the decoy, at depth 3 below the maker (1) and product (2).
      note_folder(21, 3);
      ::close(bin);
      ::close(product);
    }
    note_folder(products.size(), 1);
    ::close(maker);
  }

  // Every random choice draws from this generator, so the same seed and target rebuild the same
  // tree with the same standard library.
  std::mt19937_64 random_;
  TreeShape shape_;
};

}  // namespace

// A fresh Builder per call, so the counts start at zero.
TreeShape build_programs_tree(const fs::path& root, std::size_t target_files, std::uint64_t seed) {
  return Builder(seed).build(root, target_files);
}

namespace {

// Owns `fd`: closedir closes it, and it is closed directly if fdopendir fails.
void remove_below(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    fail("fdopendir", "");
  }
  std::vector<std::string> names;
  // All names are read before any is removed, so the directory does not change while readdir walks
  // it.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  for (const std::string& name : names) {
    // Removes files and links, links to folders included, without following them; on Linux a real
    // folder fails with EISDIR and is emptied first.
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) {
      continue;
    }
    if (errno != EISDIR) {
      fail("unlink", name);
    }
    // O_NOFOLLOW keeps the descent off symbolic links.
    const int child =
        ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      fail("open", name);
    }
    remove_below(child);
    if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) {
      fail("rmdir", name);
    }
  }
  ::closedir(dir);
}

}  // namespace

// A missing root is no error; with O_NOFOLLOW a root that is a link fails to open instead of
// having its target emptied.
void remove_tree(const fs::path& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      return;
    }
    fail("open", root.native());
  }
  remove_below(fd);
  if (::rmdir(root.c_str()) != 0) {
    fail("rmdir", root.native());
  }
}

}  // namespace bench
