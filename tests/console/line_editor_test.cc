#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace zelmar {
namespace {

using testing::FakeDisplay;
using testing::FakePrinter;

class LineEditorTest : public ::testing::Test {
 protected:
  // The replies that `bytes` ends, and the reply that the end of the input leaves, if begun.
  std::vector<std::string> Feed(std::string_view bytes, bool interactive = true) {
    LineEditor editor(screen_, interactive);
    std::vector<std::string> replies;
    for (char byte : bytes) {
      if (auto reply = editor.Take(static_cast<unsigned char>(byte))) replies.push_back(*reply);
    }
    if (editor.begun()) replies.push_back(editor.Finish() + "<end>");
    return replies;
  }

  std::string Row(int row) const { return screen_.RowText(row); }

  FakeDisplay display_;
  FakePrinter printer_;
  Screen screen_{display_, printer_};
};

struct Case {
  std::string name;
  std::string keys;
  std::string reply;  // the first reply the keys end
  std::string shown;  // row 1 afterwards
};

TEST_F(LineEditorTest, EditingKeys) {
  const std::vector<Case> cases = {
      {"digits", "52\r", "52", "52"},
      {"line feed as Enter", "52\n", "52", "52"},
      {"Delete",
       "52\x7f"
       "3\r",
       "53", "53"},
      {"Ctrl+H",
       "52\x08"
       "3\r",
       "53", "53"},
      {"Backspace on an empty reply",
       "\x7f\x7f"
       "5\r",
       "5", "5"},
      {"Ctrl+U",
       "123\x15"
       "45\r",
       "45", "45"},
      {"Ctrl+U, then Backspace",
       "12\x15\x7f"
       "9\r",
       "9", "9"},
      {"Tab", "5\t2\r", "5\t2", "5 2"},
      {"cursor up", "5\x1b[A2\r", "52", "52"},
      {"Ctrl+Right", "5\x1b[1;5C2\r", "52", "52"},
      {"F5", "5\x1b[15~2\r", "52", "52"},
      {"F1 (SS3)", "5\x1bOP2\r", "52", "52"},
      {"F1 (Linux console)", "5\x1b[[A2\r", "52", "52"},
      {"Alt+x", "5\x1bx2\r", "52", "52"},
      {"Escape twice then an arrow", "5\x1b\x1b[B2\r", "52", "52"},
      {"Escape alone, then Enter", "52\x1b\r", "52", "52"},
      {"Enter inside a broken sequence", "52\x1b[1\r", "52", "52"},
      {"control bytes",
       "5\x01\x02\x07\x1a"
       "2\r",
       "52", "52"},
      {"bytes from 128 on",
       "5\xc3\xa9\xff"
       "2\r",
       "52", "52"},
      {"blanks kept", " +52 \r", " +52 ", " +52"},
  };
  for (const Case& c : cases) {
    screen_.Clear();
    const std::vector<std::string> replies = Feed(c.keys);
    ASSERT_FALSE(replies.empty()) << c.name;
    EXPECT_EQ(replies.front(), c.reply) << c.name;
    EXPECT_EQ(Row(1), c.shown) << c.name;
    EXPECT_EQ(screen_.column(), static_cast<int>(c.reply.size()) + 1) << c.name;
  }
}

TEST_F(LineEditorTest, AtMost255CharactersAndFurtherKeysIgnored) {
  const std::string keys = std::string(300, '7') + "\x7f" + "8\r";
  const std::vector<std::string> replies = Feed(keys);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], std::string(254, '7') + "8");
  EXPECT_EQ(Row(1), std::string(80, '7'));
  EXPECT_EQ(Row(4), std::string(14, '7') + "8");
  EXPECT_EQ(screen_.row(), 4);
  EXPECT_EQ(screen_.column(), 16);
}

TEST_F(LineEditorTest, AReplyWrappingPastColumn80IsErasedBack) {
  screen_.WriteText("How many digits? ");
  LineEditor editor(screen_, true);
  for (int i = 0; i < 70; ++i) editor.Take('1');
  EXPECT_EQ(Row(1), "How many digits? " + std::string(63, '1'));
  EXPECT_EQ(Row(2), std::string(7, '1'));
  for (int i = 0; i < 7; ++i) editor.Take(0x7f);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(screen_.row(), 2);
  EXPECT_EQ(screen_.column(), 1);
  editor.Take(0x7f);
  EXPECT_EQ(Row(1), "How many digits? " + std::string(62, '1'));
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 80);
  editor.Take('2');
  editor.Take('3');
  EXPECT_EQ(Row(1), "How many digits? " + std::string(62, '1') + "2");
  EXPECT_EQ(Row(2), "3") << "the wrap continues at column 1 of row 2";
  for (int i = 0; i < 100; ++i) editor.Take(0x7f);
  EXPECT_EQ(Row(1), "How many digits?") << "Backspace never takes back the prompt";
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 18);
  EXPECT_EQ(editor.reply(), "");
}

TEST_F(LineEditorTest, StreamLines) {
  struct StreamCase {
    std::string name;
    std::string input;
    std::vector<std::string> replies;
  };
  const std::vector<StreamCase> cases = {
      {"LF", "12abc\n52\n", {"12abc", "52"}},
      {"CR LF", "12abc\r\n52\r\n", {"12abc", "52"}},
      {"CR alone", "12abc\r52\r", {"12abc", "52"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"last line without a line end", "12abc\n52", {"12abc", "52<end>"}},
      {"nothing after the last line end", "52\r\n", {"52"}},
      {"editing keys are not keys here",
       "5\x7f\x15"
       "2\n",
       {"52"}},
      {"escape bytes are not keys here", "\x1b[A5\n", {"[A5"}},
      {"Tab", "5\t2\n", {"5\t2"}},
      {"long line cut at 255",
       std::string(254, ' ') + "7xyz\n52\n",
       {std::string(254, ' ') + "7", "52"}},
  };
  for (const StreamCase& c : cases) {
    screen_.Clear();
    EXPECT_EQ(Feed(c.input, false), c.replies) << c.name;
  }
}

TEST_F(LineEditorTest, StreamLineShownAsIfTyped) {
  Feed("5\t2\n", false);
  EXPECT_EQ(Row(1), "5 2");
  EXPECT_EQ(screen_.cell(1, 2).ch, ' ');
}

TEST_F(LineEditorTest, LineFeedOfCrLfDoesNotBeginTheNextLine) {
  LineEditor editor(screen_, false);
  EXPECT_EQ(editor.Take('5'), std::nullopt);
  EXPECT_TRUE(editor.begun());
  EXPECT_EQ(editor.Take('\r'), std::optional<std::string>("5"));
  EXPECT_FALSE(editor.begun());
  EXPECT_EQ(editor.Take('\n'), std::nullopt);
  EXPECT_FALSE(editor.begun()) << "an input ending here has no further line";
  EXPECT_EQ(editor.Take('\n'), std::optional<std::string>(""));
}

TEST_F(LineEditorTest, PrinterEchoGetsEveryCharacterWrittenErasedOnesIncluded) {
  screen_.ToggleEcho();
  Feed(
      "5\t3\x7f"
      "2\r");
  EXPECT_EQ(printer_.printed, "5 32");
}

}  // namespace
}  // namespace zelmar
