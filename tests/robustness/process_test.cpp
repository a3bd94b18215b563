// Real processes against the files that must never be seen half-written: two processes that
// create the same ID file at the same moment, and processes killed with SIGKILL at random
// moments while they write an export, the state file or an ID file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "export/csv_text.h"
#include "export/json_text.h"
#include "inventory/id_file.h"
#include "inventory/installation_id.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"
#include "update_check/state_file.h"

namespace tessaroll {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;

constexpr const char* ID_FILE = "installation-id.txt";

// Everything that `fd` delivers until its writers have all closed it.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Forks a child that runs `body` and sends back what it answers; the parent gets the read end.
// The child ends with _exit, so it runs no destructors of the test process.
pid_t fork_child(const std::function<std::string()>& body, int& answer_fd,
                 const std::vector<int>& close_in_child = {}) {
  int answer[2];
  if (::pipe(answer) != 0) {
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    for (const int fd : close_in_child) {
      ::close(fd);
    }
    write_all(answer[1], body());
    ::_exit(0);
  }
  ::close(answer[1]);
  answer_fd = answer[0];
  return child;
}

// The whole content of a file, or "<missing>"; read in large blocks, as the files are big.
std::string content_of(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return "<missing>";
  }
  std::string content = read_all(fd);
  ::close(fd);
  return content;
}

bool exited_normally(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool is_complete_id_file(const std::string& content) {
  return content.size() == 38 && content.ends_with("\r\n") &&
         classify_installation_id(content.substr(0, 36)) == FORMAT_UUID4;
}

// Both processes wait on one pipe and start when the parent closes it, so that their calls
// really meet; half of the rounds also race to create the missing parent folders.
TEST(ProcessRace, TwoProcessesCreateTheSameIdFile) {
  constexpr int ROUNDS = 200;
  const TempFolder temp;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = round % 2 == 0
                                ? temp.make_folder("round-" + std::to_string(round))
                                : temp.path() / ("round-" + std::to_string(round)) / "a" / "b";
    const fs::path target = folder / ID_FILE;

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto racer = [&]() -> std::string {
      char byte = 0;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      std::string answer;
      try {
        answer = create_installation_id_file(target) ? "created " : "found   ";
      } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
      }
      // What this process reads back once its call has returned.
      return answer + platform::read_regular_file(target, 1024).value_or("<unreadable>");
    };
    int answers[2] = {-1, -1};
    pid_t children[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      std::vector<int> close_in_child = {go[1]};
      if (i == 1) {
        close_in_child.push_back(answers[0]);
      }
      children[i] = fork_child(racer, answers[i], close_in_child);
      ASSERT_GT(children[i], 0);
    }
    ::close(go[1]);  // the starting shot
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) {
      seen.push_back(read_all(answers[i]));
      ::close(answers[i]);
      EXPECT_TRUE(exited_normally(children[i]));
    }
    ::close(go[0]);

    const std::string content = read_file(target);
    ASSERT_TRUE(is_complete_id_file(content)) << content;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"created " + content, "found   " + content}));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{ID_FILE}) << "a temporary file is left";
  }
}

// ---- Killed while writing ----

// The rows of one generation of an export: big enough that writing takes a while.
std::vector<InstallationIdRow> export_rows(int generation) {
  std::vector<InstallationIdRow> rows;
  char id[64];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(id, sizeof id, "%08x-9a4d-4e7b-8c2a-%012x", static_cast<unsigned>(generation),
                  static_cast<unsigned>(i));
    rows.emplace_back("Produkt \"" + std::to_string(i) + "\", Größe", id, "UUID4 (legacy)",
                      "VelmoraSoftware\\Produkt " + std::to_string(i) + "\\installation-id.txt");
  }
  return rows;
}

enum class Writer { CsvExport, JsonExport, StateFile, IdFile };

std::string file_name(Writer writer) {
  switch (writer) {
    case Writer::CsvExport:
      return "uuid-liste.csv";
    case Writer::JsonExport:
      return "uuid-liste.json";
    case Writer::StateFile:
      return "update-state.json";
    case Writer::IdFile:
      return ID_FILE;
  }
  return {};
}

// The update state of generation `generation`, with a long member of another name so that a
// write takes long enough to be interrupted.
update_check::State state_of(int generation) {
  update_check::State state;
  state.set_text("last_check", "2026-03-0" + std::to_string(1 + generation));
  state.set_text("newer_version", "2026.9." + std::to_string(generation));
  state.set_text("first_newer_seen", "2026-02-01T10:00:00+00:00");
  state.set_text("notes", std::string(200000, static_cast<char>('a' + generation)));
  return state;
}

// The content that generation `generation` of an export or the state file writes.
std::string export_content(Writer writer, int generation) {
  if (writer == Writer::StateFile) {
    return update_check::state_text(state_of(generation));
  }
  if (writer == Writer::CsvExport) {
    return list_export::csv_text(export_rows(generation));
  }
  return list_export::json_text(export_rows(generation),
                                platform::CivilTime{2026, 3, 1, 12, 0, generation % 60, 0, 60});
}

// What a killed writer leaves behind: only temporary files ".tessaroll-<16 hex>.tmp", each
// holding the start of the content that was being written.
void expect_only_partial_temporaries(const fs::path& folder, const std::string& target_name,
                                     const std::string& being_written, int& left_over) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == target_name) {
      continue;
    }
    ++left_over;
    const std::string prefix = ".tessaroll-";
    EXPECT_TRUE(name.starts_with(prefix) && name.ends_with(".tmp") &&
                name.size() == prefix.size() + 16 + 4)
        << name;
    const std::string content = content_of(entry.path());
    if (!being_written.empty()) {
      EXPECT_TRUE(being_written.starts_with(content)) << name;
    } else {
      EXPECT_TRUE(std::string_view(content).size() <= 38) << name;
    }
    fs::remove(entry.path());
  }
}

class KilledWhileWriting : public ::testing::TestWithParam<Writer> {};

// A child process writes the next content, and the parent kills it at a random moment within a
// window that adapts so that most kills land while the write is under way. The file must then
// hold the complete old or the complete new content; an ID file is either absent or complete.
TEST_P(KilledWhileWriting, FileIsAlwaysCompleteOldOrCompleteNew) {
  constexpr int ROUNDS = 100;
  const Writer writer = GetParam();
  const TempFolder temp;
  const fs::path target = temp.path() / file_name(writer);

  std::random_device entropy;
  const unsigned seed = entropy();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  // Two generations of the export, written in turn, and how long one write takes here.
  const std::string contents[2] = {
      writer == Writer::IdFile ? std::string() : export_content(writer, 0),
      writer == Writer::IdFile ? std::string() : export_content(writer, 1)};
  std::string old_content = contents[0];
  const auto started = std::chrono::steady_clock::now();
  if (writer == Writer::IdFile) {
    create_installation_id_file(target);
    fs::remove(target);
  } else {
    platform::replace_file(target, old_content);
  }
  double window_ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now() - started)
                                             .count());

  int completed = 0;
  int killed_with_old = 0;
  int killed_with_new = 0;
  int left_over = 0;
  for (int round = 1; round <= ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string& new_content = contents[round % 2];
    int started_fd[2];
    ASSERT_EQ(::pipe(started_fd), 0);
    const pid_t writer_pid = ::fork();
    ASSERT_GE(writer_pid, 0);
    if (writer_pid == 0) {
      ::close(started_fd[0]);
      // Tells the parent that the write starts now.
      if (::write(started_fd[1], "s", 1) != 1) {
        ::_exit(3);
      }
      try {
        if (writer == Writer::IdFile) {
          create_installation_id_file(target);
        } else if (writer == Writer::StateFile) {
          update_check::write_state(target, state_of(round % 2));
        } else {
          platform::replace_file(target, new_content);
        }
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(started_fd[1]);
    char byte = 0;
    ASSERT_EQ(::read(started_fd[0], &byte, 1), 1);
    ::close(started_fd[0]);
    std::uniform_real_distribution<double> delay_ns(0, window_ns);
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<long long>(delay_ns(random))));
    ::kill(writer_pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer_pid, &status, 0), writer_pid);
    const bool was_killed = WIFSIGNALED(status);
    // Writes that complete before the kill prove little: then the window shrinks.
    window_ns *= was_killed ? 1.1 : 0.8;
    if (!was_killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ++completed;
    }

    const std::string content = content_of(target);
    if (writer == Writer::IdFile) {
      ASSERT_TRUE(content == "<missing>" || is_complete_id_file(content)) << content;
      if (!was_killed) {
        ASSERT_TRUE(is_complete_id_file(content));
      }
      if (was_killed) {
        ++(content == "<missing>" ? killed_with_old : killed_with_new);
      }
      expect_only_partial_temporaries(temp.path(), file_name(writer), {}, left_over);
      fs::remove(target);
    } else {
      ASSERT_TRUE(content == old_content || content == new_content)
          << "size " << content.size() << ", old " << old_content.size() << ", new "
          << new_content.size();
      if (!was_killed) {
        ASSERT_EQ(content, new_content);
      }
      if (was_killed) {
        ++(content == old_content ? killed_with_old : killed_with_new);
      }
      expect_only_partial_temporaries(temp.path(), file_name(writer), new_content, left_over);
      old_content = content;
    }
  }
  RecordProperty("completed", completed);
  RecordProperty("killed_with_old_content", killed_with_old);
  RecordProperty("killed_with_new_content", killed_with_new);
  RecordProperty("temporary_files_left", left_over);
  std::printf(
      "%s: %d writes completed, %d killed with the old content, %d killed with the new "
      "content, %d temporary files left behind\n",
      file_name(writer).c_str(), completed, killed_with_old, killed_with_new, left_over);
}

std::string writer_name(const ::testing::TestParamInfo<Writer>& param) {
  switch (param.param) {
    case Writer::CsvExport:
      return "CsvExport";
    case Writer::JsonExport:
      return "JsonExport";
    case Writer::StateFile:
      return "StateFile";
    case Writer::IdFile:
      return "IdFile";
  }
  return {};
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWhileWriting,
                         ::testing::Values(Writer::CsvExport, Writer::JsonExport, Writer::StateFile,
                                           Writer::IdFile),
                         writer_name);

}  // namespace
}  // namespace tessaroll
