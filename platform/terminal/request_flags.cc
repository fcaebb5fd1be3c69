#include "platform/terminal/request_flags.h"

namespace zelmar {

// Each writer sets its own flag before `pending_`, and Take clears `pending_` before reading the
// flags, so a request that races with Take is either taken now or seen by the next call.

void RequestFlags::RaiseBreak() {
  break_.store(true);
  pending_.store(true);
}

void RequestFlags::TogglePrintEcho() {
  echo_toggles_.fetch_add(1);
  pending_.store(true);
}

void RequestFlags::BeginPause() {
  pause_.store(true);
  pending_.store(true);
}

bool RequestFlags::EndPause() { return pause_.exchange(false); }

void RequestFlags::Terminate(int exit_status) {
  int none = 0;
  terminate_status_.compare_exchange_strong(none, exit_status);
  pending_.store(true);
}

void RequestFlags::FailOutput(int error) {
  int none = 0;
  output_error_.compare_exchange_strong(none, error);
  pending_.store(true);
}

void RequestFlags::NoteResumed() {
  resumed_.store(true);
  pending_.store(true);
}

bool RequestFlags::HasKeyRequests() const {
  return break_.load() || pause_.load() || echo_toggles_.load() != 0 ||
         terminate_status_.load() != 0 || output_error_.load() != 0;
}

KeyRequests RequestFlags::Take() {
  if (!pending_.load()) return {};
  pending_.store(false);
  KeyRequests requests;
  requests.break_requested = break_.exchange(false);
  requests.echo_toggles = echo_toggles_.exchange(0);
  requests.pause = pause_.load();
  requests.terminate_status = terminate_status_.load();
  requests.output_error = output_error_.exchange(0);
  if (requests.pause || requests.terminate_status != 0 || resumed_.load()) pending_.store(true);
  return requests;
}

void RequestFlags::DiscardKeyRequests() {
  break_.store(false);
  pause_.store(false);
  echo_toggles_.store(0);
}

RequestFlags& ProcessRequestFlags() {
  static RequestFlags flags;
  return flags;
}

}  // namespace zelmar
