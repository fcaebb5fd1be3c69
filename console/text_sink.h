#pragma once

#include <string_view>

#include "console/result_file.h"
#include "console/screen.h"

namespace zelmar {

/// One destination of output statements: the console or the result file. A statement is a
/// sequence of items, then a line end or nothing.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Text(std::string_view text) = 0;
  /// A number item, given as its item text (sign position, digits, one space).
  virtual void Number(std::string_view item_text) = 0;
  virtual void EndLine() = 0;
};

/// The console: line-fit rule before number items, wrap at column 80, scrolling.
class ConsoleSink final : public TextSink {
 public:
  explicit ConsoleSink(Screen& screen) : screen_(screen) {}
  void Text(std::string_view text) override { screen_.WriteText(text); }
  void Number(std::string_view item_text) override { screen_.WriteNumberItem(item_text); }
  void EndLine() override { screen_.EndLine(); }

 private:
  Screen& screen_;
};

/// The result file: items as they stand, lines ended by the bytes 13 and 10.
class FileSink final : public TextSink {
 public:
  explicit FileSink(ResultFile& file) : file_(file) {}
  void Text(std::string_view text) override { file_.Write(text); }
  void Number(std::string_view item_text) override { file_.Write(item_text); }
  void EndLine() override { file_.Write("\r\n"); }

 private:
  ResultFile& file_;
};

}  // namespace zelmar
