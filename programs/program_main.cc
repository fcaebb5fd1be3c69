#include "programs/program_main.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/fatal_report.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "engine/phases.h"
#include "platform/posix/option_scanner.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_descriptors.h"

namespace zelmar {

namespace {

// Writes `text` to `stream` and flushes it. Returns false when a write failed.
bool WriteAll(std::FILE* stream, const std::string& text) {
  return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

// The C++ runtime sets aside, as it is loaded, the room in which it makes an exception when memory
// has run out. Under a tight address-space limit that room can be missing (the limits just above
// those in which the program is loaded at all), and the first allocation that fails, which should
// end the run through the report, aborts it instead. The room is some 70 KB; finding several times
// as much free now means that it was there when the runtime was loaded, since nothing has been
// given back since.
constexpr std::size_t kRoomToStart = 256 * 1024;

bool RoomToStart() {
  // Volatile, so that the allocation is really made and not folded away with its release.
  void* volatile room = std::malloc(kRoomToStart);
  const bool found = room != nullptr;
  std::free(room);
  return found;
}

int RunFromCommandLine(const ProgramConfig& config, int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine command_line =
      ReadCommandLine(config.program_name, ZELMAR_VERSION,
                      ScanArguments(config.program_name, arguments, kLongOptionNames));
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
  PosixPlatform posix(command_line.reply.has_value());
  return posix.Finish(RunProgram(config, posix.platform(), command_line.reply));
}

}  // namespace

int ProgramMain(const ProgramConfig& config, int argc, char** argv) {
  OpenClosedStandardDescriptors();
  SetComputeThreadEntry(&KeepProcessSignalsOffThisThread);
  if (RoomToStart()) {
    try {
      return RunFromCommandLine(config, argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
      // The standard library's way of saying that it got no thread or lock from the system.
    }
  }
  // No memory or no thread for setting the run up (the run's own report allocates nothing): the
  // report line alone, built in place, with the terminal already given back as the platform's
  // parts were undone.
  const FatalReportLine line(message::kOutOfMemory, config.module_name, CodeLocation::Here());
  ReportStartFailure(line.view());
  return config.fatal_exit_status;
}

}  // namespace zelmar
