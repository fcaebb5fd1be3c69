// The benchmark's own view of a program run from outside: the only file of the benchmarks that
// speaks to the operating system, for the wall time and the peak memory of one child process.
#include "bench/process_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zelmar::bench {

ProcessCost RunProgram(const std::string& program, const std::string& directory,
                       const std::string& input) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    if (out < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(pipe_ends[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[0]);
  // The reply is a few bytes: the pipe takes it whole before the program reads it.
  const ssize_t written = write(pipe_ends[1], input.data(), input.size());
  close(pipe_ends[1]);
  if (written != static_cast<ssize_t>(input.size())) throw std::runtime_error("write failed");
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
  const auto end = std::chrono::steady_clock::now();

  ProcessCost cost;
  cost.wall_seconds = std::chrono::duration<double>(end - start).count();
#if defined(__APPLE__)
  constexpr double kMaxRssUnitsPerMib = 1024.0 * 1024.0;  // bytes there
#else
  constexpr double kMaxRssUnitsPerMib = 1024.0;  // kilobytes on Linux and the BSDs
#endif
  cost.peak_resident_mib = static_cast<double>(usage.ru_maxrss) / kMaxRssUnitsPerMib;
  cost.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return cost;
}

std::string MakeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmar_bench_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace zelmar::bench
