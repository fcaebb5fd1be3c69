/*
 * Lets a test slip a layer of its own between the program and a platform object, with the target's
 * results handed straight back. Layers can be stacked, since a wrapper is itself an object of the
 * interface it takes. The wrapper for output files owns its target; the others hold a plain
 * reference, so whoever builds them must keep the target alive as long as the wrapper is used.
 */
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace zelmar::testing {

// Forwarding bases for the platform interfaces: each passes every call to the object it wraps,
// so that a test's decorator overrides only the calls it watches or changes and calls the base
// for the rest.

class DisplayWrapper : public Display {
 public:
  explicit DisplayWrapper(Display& target) : target_(target) {}

  // Calls that the target makes on itself do not come back through the wrapper, so an override
  // sees only what comes in from outside.
  void Clear(Colour colour) override { target_.Clear(colour); }
  void Put(int row, int column, unsigned char ch, Colour colour) override {
    target_.Put(row, column, ch, colour);
  }
  void ScrollUp(Colour colour) override { target_.ScrollUp(colour); }
  void MoveCursor(int row, int column) override { target_.MoveCursor(row, column); }
  void LineEnded() override { target_.LineEnded(); }
  void Flush() override { target_.Flush(); }
  void BeforeKeyWait() override { target_.BeforeKeyWait(); }
  void Finish() override { target_.Finish(); }
  void ReplyTaken() override { target_.ReplyTaken(); }

 private:
  Display& target_;
};

class KeyboardWrapper : public Keyboard {
 public:
  explicit KeyboardWrapper(Keyboard& target) : target_(target) {}

  KeyRequests TakeRequests() override { return target_.TakeRequests(); }
  void WaitForPauseEnd() override { target_.WaitForPauseEnd(); }
  Key ReadKey() override { return target_.ReadKey(); }
  bool IsInteractive() const override { return target_.IsInteractive(); }
  void Discard() override { target_.Discard(); }
  int TakeOutputError() override { return target_.TakeOutputError(); }

 private:
  Keyboard& target_;
};

class ClockWrapper : public Clock {
 public:
  explicit ClockWrapper(Clock& target) : target_(target) {}

  TimeOfDay Now() override { return target_.Now(); }
  void Sleep(int milliseconds) override { target_.Sleep(milliseconds); }

 private:
  Clock& target_;
};

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  // The file comes back as the target made it. To watch its writes too, a decorator overrides this
  // and moves the filled `file` into an OutputFileWrapper of its own.
  int Create(std::string_view dos_path, std::unique_ptr<OutputFile>& file) override {
    return target_.Create(dos_path, file);
  }

 private:
  FileSystem& target_;
};

/// Owns the file it wraps, as the file system hands out files.
class OutputFileWrapper : public OutputFile {
 public:
  // The target must not be null: Write and Close go through it unchecked. It is destroyed with the
  // wrapper, not by Close.
  explicit OutputFileWrapper(std::unique_ptr<OutputFile> target) : target_(std::move(target)) {}

  int Write(std::string_view bytes) override { return target_->Write(bytes); }
  int Close() override { return target_->Close(); }

 private:
  std::unique_ptr<OutputFile> target_;
};

class PrinterWrapper : public Printer {
 public:
  explicit PrinterWrapper(Printer& target) : target_(target) {}

  int Write(std::string_view bytes) override { return target_.Write(bytes); }

 private:
  Printer& target_;
};

}  // namespace zelmar::testing
