#pragma once

#include <atomic>

namespace zelmar {

/// What the keyboard (or a signal) asked for since the last look. Recorded as the keys are pressed,
/// acted upon only at the next break check.
struct KeyRequests {
  bool break_requested = false;
  /// A pause is in force: the break check holds in WaitForPauseEnd.
  bool pause = false;
  /// How often the print-echo key was pressed; an odd count switches the echo over.
  int echo_toggles = 0;
  /// Non-zero when the run must end at once with this exit status (a terminating signal, or a
  /// terminal that has hung up).
  int terminate_status = 0;
  /// Non-zero when writing the screen to standard output failed with this error number for
  /// another reason than a reader gone or a terminal hung up (a full disk): the run ends through
  /// the fatal-error report.
  int output_error = 0;

  bool Any() const {
    return break_requested || pause || echo_toggles != 0 || terminate_status != 0 ||
           output_error != 0;
  }
};

/// One key read from the type-ahead buffer, or why none was read.
struct Key {
  enum class Kind {
    kByte,        ///< `byte` holds the key's byte
    kEndOfInput,  ///< the input has ended; no key will come
    kRequest,     ///< a request arrived while waiting: run the break check, then read again
  };
  Kind kind = Kind::kByte;
  unsigned char byte = 0;
};

/// The keyboard: break, pause and print-echo requests, the type-ahead buffer, and the reply input.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  /// The requests recorded since the last call, which clears them (a pause stays in force until
  /// it ends). Cheap: the break check calls it at every step, and it makes no system call.
  virtual KeyRequests TakeRequests() = 0;
  /// Holds until the pause has ended (a key other than the pause key, which is dropped), or a break
  /// or terminate request arrives. Returns at once when no pause is in force.
  virtual void WaitForPauseEnd() = 0;
  /// The next key of the type-ahead buffer, waiting for one.
  virtual Key ReadKey() = 0;
  /// True when keys come from a terminal, one by one, and the reply is edited; false when the
  /// input is a stream whose next line is the reply.
  virtual bool IsInteractive() const = 0;
  /// Throws away every key typed ahead, the terminal's pending input included.
  virtual void Discard() = 0;
  /// The error number of a failed write of the screen still to be reported (as `output_error`
  /// of the requests), once; 0 when there is none. Takes no other request: for the end of a run,
  /// after the last break check.
  virtual int TakeOutputError() { return 0; }

  /// True when TakeRequests is sure to report nothing: one look at a flag, with no call, for the
  /// break check that every step of a run makes. A keyboard without such a flag is always asked.
  bool NothingPending() const { return pending_ != nullptr && !pending_->load(); }

 protected:
  Keyboard() = default;
  /// `pending` is set whenever TakeRequests may have something to report.
  explicit Keyboard(const std::atomic<bool>& pending) : pending_(&pending) {}

 private:
  const std::atomic<bool>* pending_ = nullptr;
};

}  // namespace zelmar
