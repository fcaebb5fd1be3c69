// The benchmark's own view of a program run from outside: the only file of the benchmarks that
// speaks to the operating system, for the wall time and the peak memory of one child process.
#include "bench/process_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zelmar::bench {

namespace {

// The first `cores` cores of this process's mask, for a child to keep to.
void KeepToCores(int cores) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) _exit(126);
  cpu_set_t kept;
  CPU_ZERO(&kept);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &kept);
      ++taken;
    }
  }
  if (sched_setaffinity(0, sizeof kept, &kept) != 0) _exit(126);
}

}  // namespace

int CoresOfThisProcess() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return 1;
  return CPU_COUNT(&mine);
}

BusyLoad::BusyLoad(int processes, double seconds) {
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      volatile unsigned long spin = 0;
      while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 100000; ++i) spin = spin + 1;
      }
      _exit(0);
    }
    children_.push_back(child);
  }
}

BusyLoad::~BusyLoad() {
  for (const int child : children_) kill(child, SIGKILL);
  for (const int child : children_) waitpid(child, nullptr, 0);
}

ProcessCost RunProgram(const std::string& program, const std::string& directory,
                       const std::string& input, int cores) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    if (out < 0 || chdir(directory.c_str()) != 0) _exit(127);
    if (cores > 0) KeepToCores(cores);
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
  cost.peak_resident_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  cost.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return cost;
}

std::string MakeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmar_bench_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace zelmar::bench
