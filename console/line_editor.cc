#include "console/line_editor.h"

#include <utility>

namespace zelmar {

namespace {

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

bool IsPrintable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

std::optional<std::string> LineEditor::Take(unsigned char byte) {
  if (after_carriage_return_) {
    after_carriage_return_ = false;
    if (byte == kLineFeed) return std::nullopt;
  }
  begun_ = true;
  if (interactive_ && SwallowedByEscape(byte)) return std::nullopt;
  switch (byte) {
    case kCarriageReturn:
      after_carriage_return_ = true;
      return EndLine();
    case kLineFeed:
      return EndLine();
    case kEscape:
      if (interactive_) escape_ = Escape::kStart;
      return std::nullopt;
    case kDelete:
    case kBackspace:
      if (interactive_) EraseLast();
      return std::nullopt;
    case kCtrlU:
      if (interactive_) {
        while (!reply_.empty()) EraseLast();
      }
      return std::nullopt;
    default:
      if (byte == kTab || IsPrintable(byte)) Append(byte);
      return std::nullopt;
  }
}

std::string LineEditor::Finish() {
  after_carriage_return_ = false;
  return EndLine();
}

// The keys without a character of their own (arrows, function keys, Alt combinations) arrive as
// ESC [ parameters final-byte, ESC O x, ESC [ [ x (function keys of the Linux console) or ESC x.
// A control byte cannot belong to a sequence, so it ends the sequence and counts as itself (an
// Escape key pressed alone does not swallow the Enter after it); an ESC starts a new sequence.
bool LineEditor::SwallowedByEscape(unsigned char byte) {
  if (escape_ == Escape::kNone) return false;
  if (byte == kEscape) {
    escape_ = Escape::kStart;
    return true;
  }
  const Escape state = escape_;
  escape_ = Escape::kNone;
  if (!IsPrintable(byte)) return false;
  switch (state) {
    case Escape::kStart:
      if (byte == '[') escape_ = Escape::kControlSequenceStart;
      if (byte == 'O') escape_ = Escape::kSingleShift;
      return true;
    case Escape::kControlSequenceStart:
    case Escape::kControlSequence:
      if (state == Escape::kControlSequenceStart && byte == '[') {
        escape_ = Escape::kLinuxFunctionKey;
      } else if (byte < 0x40) {
        escape_ = Escape::kControlSequence;  // a parameter or intermediate byte
      }
      return true;
    case Escape::kLinuxFunctionKey:
    case Escape::kSingleShift:
    case Escape::kNone:
      return true;
  }
  return true;
}

void LineEditor::Append(unsigned char byte) {
  if (reply_.size() >= kLongestReply) return;
  reply_.push_back(static_cast<char>(byte));
  screen_.Put(byte == kTab ? ' ' : byte);
}

void LineEditor::EraseLast() {
  if (reply_.empty()) return;
  reply_.pop_back();
  screen_.EraseBack();
}

std::string LineEditor::EndLine() {
  std::string reply = std::move(reply_);
  reply_.clear();
  begun_ = false;
  escape_ = Escape::kNone;
  return reply;
}

}  // namespace zelmar
