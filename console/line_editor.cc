#include "console/line_editor.h"

#include <algorithm>
#include <utility>

#include "platform/utf8_lead_byte.h"

namespace zelmar {

namespace {

constexpr unsigned char kEndOfTransmission = 0x04;  // Ctrl+D
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kDelete = 0x7F;

bool IsPrintable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

std::optional<std::string> LineEditor::Take(unsigned char byte) {
  if (after_carriage_return_) {
    after_carriage_return_ = false;
    if (byte == kLineFeed) return std::nullopt;
  }
  begun_ = true;
  if (Continues(byte)) return std::nullopt;
  switch (byte) {
    case kCarriageReturn:
      after_carriage_return_ = true;
      return EndLine();
    case kLineFeed:
      return EndLine();
    case kDelete:
    case kBackspace:
      if (!interactive_) break;
      EraseLast();
      return std::nullopt;
    case kCtrlU:
      if (!interactive_) break;
      while (!sizes_.empty()) EraseLast();
      return std::nullopt;
    default:
      break;
  }
  Append(byte);
  return std::nullopt;
}

std::string LineEditor::Finish() {
  after_carriage_return_ = false;
  return EndLine();
}

bool LineEditor::EndsInput(unsigned char byte) const {
  return interactive_ && byte == kEndOfTransmission && sizes_.empty() && continuations_ == 0;
}

// A byte that is no continuation ends the character before it, whole or not: a lead byte without
// all of its continuations is one stray character, as a lone continuation byte is.
bool LineEditor::Continues(unsigned char byte) {
  if (continuations_ == 0) return false;
  if (!IsUtf8Continuation(byte)) {
    continuations_ = 0;
    return false;
  }
  if (continuations_ < 0) {
    ++continuations_;
  } else {
    --continuations_;
    reply_.push_back(static_cast<char>(byte));
    ++sizes_.back();
  }
  return true;
}

void LineEditor::Append(unsigned char byte) {
  const int continuations = Utf8ContinuationsAfter(byte);
  if (sizes_.size() >= kLongestReply) {
    continuations_ = -continuations;
    return;
  }
  continuations_ = continuations;
  reply_.push_back(static_cast<char>(byte));
  sizes_.push_back(1);
  if (IsPrintable(byte)) {
    screen_.Put(byte);
  } else {
    screen_.Put(byte == kTab ? ' ' : kStrayCharacterCell);
  }
}

// The character now last may be a lead byte short of its continuations: a continuation byte that
// comes next completes it, so that the cells always show the reply's bytes as they read.
void LineEditor::EraseLast() {
  if (sizes_.empty()) return;
  reply_.resize(reply_.size() - sizes_.back());
  sizes_.pop_back();
  continuations_ = 0;
  if (!sizes_.empty()) {
    const auto lead = static_cast<unsigned char>(reply_[reply_.size() - sizes_.back()]);
    continuations_ = std::max(0, Utf8ContinuationsAfter(lead) - (sizes_.back() - 1));
  }
  screen_.EraseBack();
}

std::string LineEditor::EndLine() {
  std::string reply = std::move(reply_);
  reply_.clear();
  sizes_.clear();
  continuations_ = 0;
  begun_ = false;
  return reply;
}

}  // namespace zelmar
