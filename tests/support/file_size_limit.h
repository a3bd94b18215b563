// A limit on the size of the files that this process may write (POSIX only), for one scope: the
// way the tests make a write fail part-way. A write beyond it fails with EFBIG instead of
// ending the process with SIGXFSZ.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tessaroll::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) {
      return;
    }
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (set_) {
      ::setrlimit(RLIMIT_FSIZE, &old_);
    }
    if (old_handler_ != SIG_ERR) {
      std::signal(SIGXFSZ, old_handler_);
    }
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the limit holds.
  explicit operator bool() const noexcept { return set_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_ERR;
  bool set_ = false;
};

}  // namespace tessaroll::testing
