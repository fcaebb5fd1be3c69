/*
 * Checks the line editor byte by byte, both for typed keys and for piped input. Bytes go into
 * Take, which returns a reply when a line ends and nothing otherwise; at the end of the input,
 * Finish gives the reply that was begun but not ended. Each reply is compared as bytes and the
 * screen as cells, because the two differ: a multibyte character is several bytes in the reply but
 * one cell on the screen. The fake display and printer stand behind a real Screen, so wrapping,
 * erasing and echo are checked through it as well.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

// The screen outlives the editors made on it, so tests that run several cases clear it before each
// one.
class LineEditorTest : public ::testing::Test {
 protected:
  // The replies that `bytes` ends, and the reply that the end of the input leaves, if begun.
  std::vector<std::string> Feed(std::string_view bytes, bool interactive = true) {
    // A new editor for each call, so no unfinished reply or pending CR carries over from the
    // previous case.
    LineEditor editor(screen_, interactive);
    std::vector<std::string> replies;
    for (char byte : bytes) {
      if (auto reply = editor.Take(static_cast<unsigned char>(byte))) replies.push_back(*reply);
    }
    // Finish is called only when a line was begun, so input that stops right after a line end
    // gives no extra empty reply. The "<end>" mark tells such a reply from one ended by a line
    // end.
    if (editor.begun()) replies.push_back(editor.Finish() + "<end>");
    return replies;
  }

  std::string Row(int row) const { return screen_.RowText(row); }

  FakeDisplay display_;
  FakePrinter printer_;
  // Declared after the display and the printer, because it is constructed from them.
  Screen screen_{display_, printer_};
};

// The cell that shows a character the console has no glyph for.
const std::string kStray(1, static_cast<char>(LineEditor::kStrayCharacterCell));

struct Case {
  std::string name;
  std::string keys;
  std::string reply;  // the first reply the keys end
  std::string cells;  // row 1 afterwards, up to the cursor
};

TEST_F(LineEditorTest, EditingKeys) {
  // String literals are split after some hex escapes, because a digit or a letter from A to F that
  // follows would be read as part of the escape. In the case of the bared lead byte, 0xC3 is in
  // the reply, 5 is typed and taken back, and 0xA9 then joins 0xC3 as one character in one cell.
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
      {"blanks kept", " +52 \r", " +52 ", " +52 "},
      {"Backspace takes back a multibyte character whole",
       "5\xc3\xa9\x7f"
       "2\r",
       "52", "52"},
      {"a lead byte bared by Backspace takes the continuation that follows",
       "\xc3"
       "5\x7f\xa9\r",
       "\xc3\xa9", kStray},
      {"Ctrl+U takes back multibyte characters",
       "\xe2\x98\xbb\xc3\xa9\x15"
       "7\r",
       "7", "7"},
  };
  for (const Case& c : cases) {
    screen_.Clear();
    const std::vector<std::string> replies = Feed(c.keys);
    ASSERT_FALSE(replies.empty()) << c.name;
    EXPECT_EQ(replies.front(), c.reply) << c.name;
    // RowText leaves out trailing blanks, so they are cut from the expected cells too; for cells
    // that are all blank, npos + 1 is 0 and the text is empty.
    EXPECT_EQ(Row(1), c.cells.substr(0, c.cells.find_last_not_of(' ') + 1)) << c.name;
    // The cursor shows the trailing blanks that the row text hides: " +52 " is five cells, so the
    // column must be 6.
    EXPECT_EQ(screen_.column(), static_cast<int>(c.cells.size()) + 1) << c.name;
  }
}

TEST_F(LineEditorTest, EveryOtherCharacterStaysInTheReplyAsOneCell) {
  // Typed or piped alike: nothing is dropped, so the parser meets what came.
  const std::vector<Case> cases = {
      {"a multibyte character",
       "5\xc3\xa9"
       "2\r",
       "5\xc3\xa9"
       "2",
       "5" + kStray + "2"},
      {"a smiling face first",
       "\xe2\x98\xbb"
       "52\r",
       "\xe2\x98\xbb"
       "52",
       kStray + "52"},
      {"full-width digits", "\xef\xbc\x95\xef\xbc\x92\r", "\xef\xbc\x95\xef\xbc\x92",
       kStray + kStray},
      {"a lone multibyte character", "\xc3\xa9\r", "\xc3\xa9", kStray},
      {"a four-byte character", "\xf0\x9f\x98\x80\r", "\xf0\x9f\x98\x80", kStray},
      {"NUL", std::string("5\0 2\r", 5), std::string("5\0 2", 4), "5" + kStray + " 2"},
      {"a control character that is no editing key", "5\x01 2\r", "5\x01 2", "5" + kStray + " 2"},
      {"Ctrl+D after a digit", "5\x04 2\r", "5\x04 2", "5" + kStray + " 2"},
      {"Escape, which a terminal's reader swallows before",
       "5\x1b"
       "2\r",
       "5\x1b"
       "2",
       "5" + kStray + "2"},
      {"a byte that begins no character",
       "5\xff"
       "2\r",
       "5\xff"
       "2",
       "5" + kStray + "2"},
      {"lone continuation bytes, one cell each",
       "5\x80\xbf"
       "2\r",
       "5\x80\xbf"
       "2",
       "5" + kStray + kStray + "2"},
      {"a character cut short, then a digit",
       "5\xe2\x98"
       "2\r",
       "5\xe2\x98"
       "2",
       "5" + kStray + "2"},
  };
  // The same table serves both modes, as none of its bytes is an editing key; even Ctrl+D after a
  // digit stays in the reply.
  for (const bool interactive : {true, false}) {
    for (const Case& c : cases) {
      screen_.Clear();
      const std::vector<std::string> replies = Feed(c.keys, interactive);
      ASSERT_FALSE(replies.empty()) << c.name;
      EXPECT_EQ(replies.front(), c.reply) << c.name << (interactive ? ", typed" : ", piped");
      EXPECT_EQ(Row(1), c.cells) << c.name << (interactive ? ", typed" : ", piped");
      EXPECT_EQ(screen_.column(), static_cast<int>(c.cells.size()) + 1) << c.name;
    }
  }
}

TEST_F(LineEditorTest, CtrlDEndsTheInputOnlyWhileATypedReplyHoldsNoCharacter) {
  constexpr unsigned char kCtrlD = 0x04;
  // What counts is whether the reply holds a character now, not whether one was typed: "5" and
  // then Backspace is empty again, while a lone lead byte already counts as a character.
  const struct {
    const char* name;
    std::string before;  // the keys taken before the Ctrl+D
    bool interactive;
    bool ends_input;
  } cases[] = {
      {"first key of the first reply", "", true, true},
      {"first key after a reply", "12x\r", true, true},
      {"after a digit", "5", true, false},
      {"after a blank", " ", true, false},
      {"after a stray character", "\x01", true, false},
      {"after a character cut short", "\xc3", true, false},
      {"after the only digit was taken back", "5\x7f", true, true},
      {"after Ctrl+U", "12\x15", true, true},
      {"first byte of a piped line", "", false, false},
  };
  for (const auto& c : cases) {
    screen_.Clear();
    LineEditor editor(screen_, c.interactive);
    for (const char byte : c.before) editor.Take(static_cast<unsigned char>(byte));
    // EndsInput is asked before the byte is given to Take, so the answer depends only on the keys
    // taken so far.
    EXPECT_EQ(editor.EndsInput(kCtrlD), c.ends_input) << c.name;
    EXPECT_FALSE(editor.EndsInput('4')) << c.name;
  }
}

TEST_F(LineEditorTest, AtMost255CharactersAndFurtherKeysIgnored) {
  // Of the 300 sevens 255 are kept and 45 ignored. Backspace removes the last one kept, not an
  // ignored one, which makes room for the 8.
  const std::string keys = std::string(300, '7') + "\x7f" + "8\r";
  const std::vector<std::string> replies = Feed(keys);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], std::string(254, '7') + "8");
  // Characters are counted, not bytes; one that does not fit is ignored with all its bytes.
  screen_.Clear();
  // The two-byte character is the 255th and fits; the three-byte one after it and the 9 are
  // dropped.
  EXPECT_EQ(Feed(std::string(254, '7') + "\xc3\xa9\xe2\x98\xbb"
                                         "9\r"),
            std::vector<std::string>{std::string(254, '7') + "\xc3\xa9"});
  screen_.Clear();
  EXPECT_EQ(Feed(keys), replies);
  // 255 cells fill three rows of 80 and 15 cells of row 4: 14 sevens and the 8, with the cursor in
  // column 16.
  EXPECT_EQ(Row(1), std::string(80, '7'));
  EXPECT_EQ(Row(4), std::string(14, '7') + "8");
  EXPECT_EQ(screen_.row(), 4);
  EXPECT_EQ(screen_.column(), 16);
}

TEST_F(LineEditorTest, AReplyWrappingPastColumn80IsErasedBack) {
  // The prompt takes 17 columns, so 63 of the 70 digits fit in row 1 and 7 go to row 2.
  screen_.WriteText("How many digits? ");
  LineEditor editor(screen_, true);
  for (int i = 0; i < 70; ++i) editor.Take('1');
  EXPECT_EQ(Row(1), "How many digits? " + std::string(63, '1'));
  EXPECT_EQ(Row(2), std::string(7, '1'));
  for (int i = 0; i < 7; ++i) editor.Take(0x7f);
  EXPECT_EQ(Row(2), "");
  // With row 2 emptied the cursor stays at its first column; only the next Backspace moves it up
  // to column 80 of row 1.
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
  // The reply holds 64 characters here, so the last 36 presses meet an empty reply and must leave
  // the cursor in column 18, just after the prompt.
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
  // LF, CR and CR LF each end one line, so "\n\r\n\n" is three empty lines, not four. What lies
  // beyond 255 characters is dropped up to the line end, and the next line starts afresh.
  const std::vector<StreamCase> cases = {
      {"LF", "12abc\n52\n", {"12abc", "52"}},
      {"CR LF", "12abc\r\n52\r\n", {"12abc", "52"}},
      {"CR alone", "12abc\r52\r", {"12abc", "52"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"last line without a line end", "12abc\n52", {"12abc", "52<end>"}},
      {"nothing after the last line end", "52\r\n", {"52"}},
      {"editing keys are not keys here: they stay",
       "5\x7f\x15"
       "2\n",
       {"5\x7f\x15"
        "2"}},
      {"escape bytes stay", "\x1b[A5\n", {"\x1b[A5"}},
      {"Tab", "5\t2\n", {"5\t2"}},
      {"long line cut at 255",
       std::string(254, ' ') + "7xyz\n52\n",
       {std::string(254, ' ') + "7", "52"}},
      {"long line of multibyte characters cut at 255",
       std::string(254, ' ') + "\xc3\xa9\xc3\xa9\n",
       {std::string(254, ' ') + "\xc3\xa9"}},
  };
  for (const StreamCase& c : cases) {
    screen_.Clear();
    EXPECT_EQ(Feed(c.input, false), c.replies) << c.name;
  }
}

TEST_F(LineEditorTest, StreamLineShownAsIfTyped) {
  Feed("5\t2\n", false);
  EXPECT_EQ(Row(1), "5 2");
  // The reply keeps the tab byte, while the screen shows it as one blank cell, without moving to a
  // tab stop.
  EXPECT_EQ(screen_.cell(1, 2).ch, ' ');
}

TEST_F(LineEditorTest, LineFeedOfCrLfDoesNotBeginTheNextLine) {
  LineEditor editor(screen_, false);
  EXPECT_EQ(editor.Take('5'), std::nullopt);
  EXPECT_TRUE(editor.begun());
  // The reply is given at the CR at once, without waiting to see whether an LF follows.
  EXPECT_EQ(editor.Take('\r'), std::optional<std::string>("5"));
  EXPECT_FALSE(editor.begun());
  // This LF belongs to the CR before it and gives no reply; the second LF stands alone and ends an
  // empty line.
  EXPECT_EQ(editor.Take('\n'), std::nullopt);
  EXPECT_FALSE(editor.begun()) << "an input ending here has no further line";
  EXPECT_EQ(editor.Take('\n'), std::optional<std::string>(""));
}

TEST_F(LineEditorTest, PrinterEchoGetsEveryCharacterWrittenErasedOnesIncluded) {
  screen_.ToggleEcho();
  Feed(
      "5\t3\x7f"
      "2\r");
  // Paper cannot be erased: the 3 taken back stays and the 2 follows it, the tab prints as a
  // blank, and Backspace and Enter add nothing.
  EXPECT_EQ(printer_.printed, "5 32");
}

}  // namespace
}  // namespace zelmar::testing
