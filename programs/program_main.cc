#include "programs/program_main.h"

#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/fatal_report.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/standard_descriptors.h"

namespace zelmar {

namespace {

// Writes `text` to `stream` and flushes it. Returns false when a write failed.
bool WriteAll(std::FILE* stream, const std::string& text) {
  return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

int RunFromCommandLine(const ProgramConfig& config, int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine command_line = ReadCommandLine(config.program_name, ZELMAR_VERSION, arguments);
  switch (command_line.action) {
    case CommandLine::Action::kRun:
      break;
    case CommandLine::Action::kHelp:
    case CommandLine::Action::kVersion:
      if (!WriteAll(stdout, command_line.output)) {
        WriteAll(stderr, std::string(config.program_name) + ": cannot write the output\n");
        return 1;
      }
      return command_line.ExitStatus();
    case CommandLine::Action::kUsageError:
      WriteAll(stderr, command_line.error);
      return command_line.ExitStatus();
  }
  PosixPlatform posix;
  return posix.Finish(RunProgram(config, posix.platform(), command_line.reply));
}

}  // namespace

int ProgramMain(const ProgramConfig& config, int argc, char** argv) {
  OpenClosedStandardDescriptors();
  try {
    return RunFromCommandLine(config, argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
    // The standard library's way of saying that it got no thread or lock from the system.
  }
  // No memory or no thread for setting the run up (the run's own report allocates nothing): the
  // report line alone, built in place, with the terminal already given back as the platform's
  // parts were undone.
  const FatalReportLine line(message::kOutOfMemory, config.module_name, CodeLocation::Here());
  ReportStartFailure(line.view());
  return config.fatal_exit_status;
}

}  // namespace zelmar
