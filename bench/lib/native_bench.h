#pragma once
// Shared by the native benchmarks: timing (best of N runs, on a shared machine
// the others mostly measure the neighbours), the CPUs the process may use,
// and one plain table on standard output. Figures are reported, never asserted.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vm::bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// How many times each measured case runs; BENCH_REPEAT overrides the 3.
inline int repeats() {
  const char* env = std::getenv("BENCH_REPEAT");
  int n = env ? std::atoi(env) : 3;
  return n > 0 ? n : 3;
}

// The shortest of `repeats()` runs of `fn`, in seconds.
inline double best_seconds(const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < repeats(); ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

// The same, for runs that need work before and after the timed part:
// `run(timed)` does its setup, calls `timed(fn)` once for the measured part,
// then cleans up.
template <class Run>
inline double best_seconds_with_setup(Run&& run) {
  double best = 1e300;
  for (int i = 0; i < repeats(); ++i) {
    run([&](auto&& fn) {
      auto t0 = std::chrono::steady_clock::now();
      fn();
      best = std::min(best, seconds_since(t0));
    });
  }
  return best;
}

inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

// "cpus 0,1" for the CPUs this process is allowed to run on.
inline std::string cpu_set() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "cpus ?";
  std::string out = "cpus";
  const char* sep = " ";
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (!CPU_ISSET(i, &set)) continue;
    out.append(sep).append(std::to_string(i));
    sep = ",";
  }
  return out;
}

// The heading line every benchmark prints first.
inline void print_heading(const std::string& title) {
  std::printf("%s, best of %d runs, %s, load average %s\n", title.c_str(), repeats(), cpu_set().c_str(),
              load_average().c_str());
}

inline std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Rows of cells, right-aligned, the first row as the heading.
class Table {
 public:
  explicit Table(std::vector<std::string> heading) { rows_.push_back(std::move(heading)); }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void print() const {
    std::vector<std::size_t> widths(rows_[0].size(), 0);
    for (const auto& r : rows_)
      for (std::size_t i = 0; i < r.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], r[i].size());
    auto line = [&](const std::vector<std::string>& r) {
      std::string out;
      for (std::size_t i = 0; i < widths.size(); ++i) {
        std::string cell = i < r.size() ? r[i] : "";
        out += (i ? "  " : "") + std::string(widths[i] - std::min(widths[i], cell.size()), ' ') + cell;
      }
      std::printf("%s\n", out.c_str());
    };
    line(rows_[0]);
    std::string rule;
    for (std::size_t i = 0; i < widths.size(); ++i) rule += (i ? "  " : "") + std::string(widths[i], '-');
    std::printf("%s\n", rule.c_str());
    for (std::size_t i = 1; i < rows_.size(); ++i) line(rows_[i]);
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// Keeps the compiler from dropping work whose result is otherwise unused.
template <class T>
inline void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace vm::bench
