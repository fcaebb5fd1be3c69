#pragma once

#include <optional>
#include <string>

namespace zelmar::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it when the
/// object goes: drive C: for one run of a program. Others may enter it, so that a run as an
/// unprivileged user can work in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  /// The contents of a file in the folder, if it exists.
  std::optional<std::string> Read(const std::string& name) const;

 private:
  std::string path_;
};

/// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

/// Whether `partial` is what a run that was cut short had written of the result file whose
/// complete text (from another run of the same request) is `complete`: equal up to the first
/// timing line, since the elapsed times differ from run to run, and any part of a timing line
/// after that beginning as one does.
bool IsResultFilePrefix(const std::string& partial, const std::string& complete);

/// The complete result file of an undisturbed run of `program` asked for `reply` places, its input
/// a pipe; made once for each program and reply, empty when the run failed.
const std::string& CompleteResultFile(const std::string& program, const std::string& reply);

}  // namespace zelmar::testing
