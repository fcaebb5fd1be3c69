#include "fuzz/fuzz_properties.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

#include "console/line_editor.h"
#include "console/reply_parser.h"
#include "console/screen.h"

namespace zelmar::fuzzing {

namespace {

using Kind = ReplyOutcome::Kind;

std::string Describe(const ReplyOutcome& outcome) {
  switch (outcome.kind) {
    case Kind::kValue:
      return "value " + std::to_string(outcome.value);
    case Kind::kRetry:
      return "retry";
    case Kind::kOverflow:
      return "Overflow";
    case Kind::kTypeMismatch:
      return "Type mismatch";
  }
  return "unknown outcome " + std::to_string(static_cast<int>(outcome.kind));
}

std::string Quoted(std::string_view text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      out << c;
    } else {
      out << "\\x"
          << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
  }
  out << '"';
  return out.str();
}

bool IsOwnOutcome(const ReplyOutcome& outcome) {
  switch (outcome.kind) {
    case Kind::kValue:
      return true;
    case Kind::kRetry:
    case Kind::kOverflow:
    case Kind::kTypeMismatch:
      return outcome.value == 0;
  }
  return false;
}

bool AllOf(std::string_view text, bool (*accept)(char)) {
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return !text.empty();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The exact outcome of a reply of digits only, or of digits "." digits, by whole-number arithmetic
// of its own; nothing when the reply has another form or is too long for it.
std::optional<ReplyOutcome> ExactOutcome(std::string_view reply) {
  const std::size_t point = reply.find('.');
  const std::string_view whole = reply.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : reply.substr(point + 1);
  if (!AllOf(whole, IsDigit) || whole.size() > 18 || fraction.size() > 18) return std::nullopt;
  if (point != std::string_view::npos && !AllOf(fraction, IsDigit)) return std::nullopt;

  std::int64_t value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  if (!fraction.empty()) {
    std::int64_t numerator = 0, denominator = 1;
    for (char c : fraction) {
      numerator = numerator * 10 + (c - '0');
      denominator *= 10;
    }
    const std::int64_t twice = 2 * numerator;
    if (twice > denominator || (twice == denominator && value % 2 != 0)) ++value;
  }
  if (value > INT32_MAX) return ReplyOutcome{Kind::kOverflow, 0};
  return ReplyOutcome{Kind::kValue, static_cast<std::int32_t>(value)};
}

}  // namespace

std::string CheckReplyParser(std::string_view reply) {
  const ReplyOutcome outcome = ParseReply(reply);
  const std::string name = "reply " + Quoted(reply) + " (" + Describe(outcome) + "): ";
  if (!IsOwnOutcome(outcome)) return name + "not an outcome of the parser";

  const std::string wrapped = " " + std::string(reply) + "\t\n";
  if (ParseReply(wrapped) != outcome) {
    return name + "blanks around it change it to " + Describe(ParseReply(wrapped));
  }

  if (const std::optional<ReplyOutcome> exact = ExactOutcome(reply); exact && *exact != outcome) {
    return name + "the exact outcome is " + Describe(*exact);
  }

  const bool begins_number =
      !reply.empty() && (IsDigit(reply[0]) || reply[0] == '.' || reply[0] == '&');
  if (begins_number) {
    const ReplyOutcome negated = ParseReply("-" + std::string(reply));
    if (outcome.kind == Kind::kRetry && negated.kind != Kind::kRetry) {
      return name + "with a minus in front it reads as " + Describe(negated);
    }
    // The most negative value of a type mark has no positive counterpart of that mark:
    // -&HFFFF8000% is 32768, which % does not take.
    const bool most_negative_of_mark =
        outcome.value == INT32_MIN ||
        (outcome.value == INT16_MIN && reply.find('%') != std::string_view::npos);
    if (outcome.kind == Kind::kValue && !most_negative_of_mark &&
        negated != ReplyOutcome{Kind::kValue, -outcome.value}) {
      return name + "with a minus in front it reads as " + Describe(negated);
    }
  }
  return {};
}

namespace {

bool IsReplyCharacter(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

class NullDisplay final : public Display {
 public:
  void Clear(Colour) override {}
  void Put(int, int, unsigned char, Colour) override {}
  void ScrollUp(Colour) override {}
  void MoveCursor(int, int) override {}
  void Flush() override {}
};

constexpr unsigned char kStray = LineEditor::kStrayCharacterCell;

// Accepts everything, remembering the first byte that the echo should never carry.
class CheckingPrinter final : public Printer {
 public:
  int Write(std::string_view bytes) override {
    for (unsigned char c : bytes) {
      const bool allowed = (c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n' || c == kStray;
      if (!allowed && !stray) stray = c;
    }
    return 0;
  }
  std::optional<unsigned char> stray;
};

bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Calls `visit` with each character of `bytes` in order, by the rule of its own: a UTF-8 lead
// byte with the continuation bytes (0x80 to 0xBF) it announces, as many of them as follow; every
// other byte alone. Returns how many characters there are.
template <typename Visit>
std::size_t ForEachCharacter(std::string_view bytes, Visit visit) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t wanted = lead >= 0xF0 && lead <= 0xF4   ? 3
                               : lead >= 0xE0 && lead <= 0xEF ? 2
                               : lead >= 0xC2 && lead <= 0xDF ? 1
                                                              : 0;
    std::size_t end = i + 1;
    while (end < bytes.size() && end - i <= wanted &&
           (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
      ++end;
    }
    visit(bytes.substr(i, end - i));
    ++count;
    i = end;
  }
  return count;
}

std::vector<std::string_view> Characters(std::string_view bytes) {
  std::vector<std::string_view> characters;
  ForEachCharacter(bytes, [&](std::string_view c) { characters.push_back(c); });
  return characters;
}

// The cell that shows a character: itself when printable, a blank for a Tab, else the stray cell.
unsigned char CellFor(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1 && IsPrintable(first)) return first;
  if (character == "\t") return ' ';
  return kStray;
}

// The first 255 characters of a line.
std::string Longest(std::string_view line) {
  const std::vector<std::string_view> characters = Characters(line);
  std::string kept;
  for (std::size_t i = 0; i < characters.size() && i < LineEditor::kLongestReply; ++i) {
    kept.append(characters[i]);
  }
  return kept;
}

struct Start {
  int row;
  int column;
  // Whether the whole reply stays within rows 1 to 4 from here, so its cells can be compared.
  bool compared;
};

class EditorRun {
 public:
  EditorRun(bool interactive, Start start)
      : interactive_(interactive),
        start_(start),
        screen_(display_, printer_),
        editor_(screen_, interactive) {
    screen_.ToggleEcho();
    name_ = std::string(interactive ? "keys" : "stream") + " from row " +
            std::to_string(start.row) + ", column " + std::to_string(start.column) + ": ";
    screen_.Clear();
    screen_.Locate(start.row, start.column);
  }

  std::string Feed(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto byte = static_cast<unsigned char>(keys[i]);
      const std::optional<std::string> reply = editor_.Take(byte);
      // Only the editing keys take cells back; after other keys the cells around the cursor are
      // enough, and the whole reply is compared again when it ends.
      const bool edited = interactive_ && (byte == 0x7F || byte == 0x08 || byte == 0x15);
      std::string broken = reply ? CheckReply(*reply) : CheckShown(edited);
      if (broken.empty()) broken = FollowLine(byte, reply);
      if (broken.empty()) broken = CheckCursor();
      if (!broken.empty()) return name_ + "after byte " + std::to_string(i) + ": " + broken;
      if (reply) NextLine(*reply);
    }
    const std::string last = editor_.Finish();
    std::string broken = CheckReply(last);
    if (broken.empty() && !interactive_ && last != Longest(line_)) {
      broken = "the last reply " + Quoted(last) + " is not its line " + Quoted(line_);
    }
    if (!broken.empty()) return name_ + "at the end of the input: " + broken;
    return {};
  }

 private:
  // From a stream every byte of a line but its end is in the reply, up to its 255th character.
  std::string FollowLine(unsigned char byte, const std::optional<std::string>& reply) {
    if (interactive_) return {};
    const bool completes_cr_lf = after_carriage_return_ && byte == '\n';
    after_carriage_return_ = byte == '\r';
    if (completes_cr_lf) return {};
    if (byte != '\r' && byte != '\n') {
      line_.push_back(static_cast<char>(byte));
      return {};
    }
    std::string broken;
    if (!reply) {
      broken = "a line end ended no reply";
    } else if (*reply != Longest(line_)) {
      broken = "reply " + Quoted(*reply) + " is not its line " + Quoted(line_);
    }
    line_.clear();
    return broken;
  }

  // Where the replies are compared, each begins where the last began, on rows made blank again
  // (cheaper than clearing the whole screen); elsewhere the prompt's line end follows the reply.
  void NextLine(const std::string& reply) {
    if (!start_.compared) {
      screen_.EndLine();
      return;
    }
    const std::size_t cells = ForEachCharacter(reply, [](std::string_view) {});
    for (std::size_t i = 0; i < cells; ++i) screen_.EraseBack();
    screen_.Locate(start_.row, start_.column);
  }

  std::string CheckReply(const std::string& reply) {
    const std::size_t characters = ForEachCharacter(reply, [](std::string_view) {});
    if (characters > LineEditor::kLongestReply) {
      return "reply of " + std::to_string(characters) + " characters";
    }
    if (std::string broken = CheckShown(reply, true); !broken.empty()) return broken;
    if (printer_.stray) return "the printer got the byte " + std::to_string(*printer_.stray);
    const ReplyOutcome outcome = ParseReply(reply);
    if (!IsOwnOutcome(outcome)) return "reply " + Quoted(reply) + " gives a foreign outcome";
    for (char c : reply) {
      if (!IsReplyCharacter(c) && outcome.kind == ReplyOutcome::Kind::kValue) {
        return "reply " + Quoted(reply) + " with a stray byte reads as a value";
      }
    }
    return {};
  }

  std::string CheckShown(bool whole) { return CheckShown(editor_.reply(), whole); }

  // The cells from the start hold the reply, one for each character, and the rest of rows 1 to
  // 4 is blank (unless `whole` is false: then only the reply's last cell and the one after it are
  // compared); the cursor stands just after the reply.
  std::string CheckShown(const std::string& reply, bool whole) {
    std::string_view last;
    const std::size_t length = ForEachCharacter(reply, [&](std::string_view c) { last = c; });
    if (length > LineEditor::kLongestReply) {
      return "reply of " + std::to_string(length) + " characters so far";
    }
    if (!start_.compared) return {};
    const int begin = (start_.row - 1) * Screen::kColumns + (start_.column - 1);
    const int cells = static_cast<int>(length);
    // Only the cells that can have changed, unless the whole reply is to be compared.
    const std::vector<std::string_view> characters =
        whole ? Characters(reply) : std::vector<std::string_view>();
    const int first = whole || cells == 0 ? begin : begin + cells - 1;
    const int end = whole ? 4 * Screen::kColumns : begin + cells + 1;
    for (int offset = first; offset < end; ++offset) {
      const std::size_t index = static_cast<std::size_t>(offset - begin);
      unsigned char expected = ' ';
      if (index < length) expected = CellFor(whole ? characters[index] : last);
      const int row = offset / Screen::kColumns + 1, column = offset % Screen::kColumns + 1;
      if (screen_.cell(row, column).ch != expected) {
        return "reply " + Quoted(reply) + " shown wrongly at row " + std::to_string(row) +
               ", column " + std::to_string(column);
      }
    }
    const int cursor = (screen_.row() - 1) * Screen::kColumns + (screen_.column() - 1);
    if (cursor != begin + cells) {
      return "reply " + Quoted(reply) + " leaves the cursor at row " +
             std::to_string(screen_.row()) + ", column " + std::to_string(screen_.column());
    }
    return {};
  }

  std::string CheckCursor() const {
    const bool inside = screen_.row() >= 1 && screen_.row() <= Screen::kRows &&
                        screen_.column() >= 1 && screen_.column() <= Screen::kColumns + 1;
    if (inside) return {};
    return "cursor at row " + std::to_string(screen_.row()) + ", column " +
           std::to_string(screen_.column());
  }

  bool interactive_;
  Start start_;
  NullDisplay display_;
  CheckingPrinter printer_;
  Screen screen_;
  LineEditor editor_;
  std::string name_;
  std::string line_;
  bool after_carriage_return_ = false;
};

}  // namespace

std::string CheckLineEditor(std::string_view keys) {
  for (const bool interactive : {true, false}) {
    for (const Start start : {Start{1, 18, true}, Start{24, 75, false}}) {
      if (std::string broken = EditorRun(interactive, start).Feed(keys); !broken.empty()) {
        return broken;
      }
    }
  }
  return {};
}

}  // namespace zelmar::fuzzing
