/*
 * Feeds hand-written terminal reads, each with a made-up time, through a KeyRouter and checks its
 * two outputs: the requests gathered in RequestFlags and the bytes left in TypeAhead for the line
 * editor. The router tests are tables of cases run through one helper, which builds fresh objects
 * for each replay, so no case inherits a half-read sequence or a pause. One test carries the
 * routed bytes on to a Console on a fake platform, to check what the prompt then shows. The last
 * tests call RequestFlags directly, and there the order matters, because taking the requests
 * clears some of them and leaves others.
 */
#include "platform/terminal/key_router.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "tests/support/fake_platform.h"

namespace zelmar::testing {
namespace {

/// One read from the terminal: its bytes and the time it was made, in milliseconds.
struct Read {
  std::string bytes;
  // Handed to the router as data, so a case can put a second between two reads without sleeping.
  std::int64_t at_ms = 0;
};

// What a replay leaves behind: the requests as a single Take returned them, and the type-ahead
// drained in order.
struct Routed {
  KeyRequests requests;
  std::string type_ahead;
};

Routed RouteReads(const std::vector<Read>& reads) {
  RequestFlags flags;
  KeyRouter router;
  TypeAhead type_ahead;
  // One router takes all the reads of a case, since a sequence cut off at the end of one read has
  // to be carried into the next.
  for (const Read& read : reads) router.Route(read.bytes, read.at_ms, flags, type_ahead);
  // Taken once, after the last read: `pause` is therefore the state at the end, while a break or
  // an echo toggle from any read still shows.
  Routed routed{flags.Take(), ""};
  while (!type_ahead.empty()) routed.type_ahead.push_back(static_cast<char>(type_ahead.Pop()));
  return routed;
}

TEST(KeyRouterTest, RequestKeysAndTypeAhead) {
  struct Case {
    const char* name;
    // Some literals are split because a hexadecimal escape takes in every hexadecimal digit after
    // it: "\x10" "1" is two bytes, while "\x101" would be one escape too large for a char.
    std::string keys;
    bool break_requested;
    // Whether a pause is still in force after the last key. In "\x13x5" the x ends it and is
    // dropped, so this is false and only "5" is left; in "\x13\x03" the break does not end it, so
    // both flags are set.
    bool pause;
    // A count, not an on/off state: two presses of Ctrl+P give 2.
    int echo_toggles;
    std::string type_ahead;
  } cases[] = {
      {"plain keys", "52\r", false, false, 0, "52\r"},
      {"Ctrl+C", "\x03", true, false, 0, ""},
      {"Ctrl+S", "\x13", false, true, 0, ""},
      {"pause ended by a key, which is dropped", "\x13x5", false, false, 0, "5"},
      {"pause ended by an arrow key, dropped whole", "\x13\x1b[A5", false, false, 0, "5"},
      {"pause ended by a multibyte character, dropped whole",
       "\x13\xc3\xa9"
       "5",
       false, false, 0, "5"},
      {"Ctrl+S again keeps the pause", "\x13\x13", false, true, 0, ""},
      {"break during a pause", "\x13\x03", true, true, 0, ""},
      {"Ctrl+P during a pause ends it", "\x13\x10", false, false, 0, ""},
      {"Ctrl+P twice",
       "\x10"
       "1\x10",
       false, false, 2, "1"},
      {"other control keys go to the editor", "\x15\x7f\t\x01", false, false, 0, "\x15\x7f\t\x01"},
      {"bytes outside ASCII go to the editor",
       "5\xc3\xa9"
       "2\xef\xbc\x95",
       false, false, 0,
       "5\xc3\xa9"
       "2\xef\xbc\x95"},
      {"Ctrl+C inside a sequence still breaks",
       "\x1b[1;\x03"
       "5",
       true, false, 0, "5"},
  };
  for (const Case& c : cases) {
    const Routed routed = RouteReads({{c.keys, 0}});
    EXPECT_EQ(routed.requests.break_requested, c.break_requested) << c.name;
    EXPECT_EQ(routed.requests.pause, c.pause) << c.name;
    EXPECT_EQ(routed.requests.echo_toggles, c.echo_toggles) << c.name;
    EXPECT_EQ(routed.type_ahead, c.type_ahead) << c.name;
  }
}

TEST(KeyRouterTest, EscapeSequencesAreSwallowedWholeHoweverTheReadsSplitThem) {
  struct Case {
    const char* name;
    std::string sequence;
  } cases[] = {
      {"arrow key (CSI)", "\x1b[A"},
      {"modified arrow key", "\x1b[1;5C"},
      {"function key with parameters", "\x1b[15~"},
      {"SS3 arrow key", "\x1bOA"},
      {"SS2", "\x1bNx"},
      {"Linux console function key", "\x1b[[A"},
      {"mouse report", "\x1b[M !!"},
      {"mouse report with bytes outside ASCII", "\x1b[M\x20\xff\x80"},
      {"mouse report whose bytes look like a sequence", "\x1b[M[A5"},
      {"SGR mouse report", "\x1b[<0;12;7M"},
      {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07"},
      {"OSC ended by ESC \\", "\x1b]0;title\x1b\\"},
      {"DCS string", "\x1bP1$r0m\x1b\\"},
      {"APC string", "\x1b_anything at all\x1b\\"},
      {"Alt+Backspace", "\x1b\x7f"},
  };
  for (const Case& c : cases) {
    // The keys on both sides pin the sequence's ends: a byte too few swallowed would show between
    // 1 and 2, a byte too many would eat the 2. For the mouse report "\x1b[M[A5" the three bytes
    // after M go, 5 included, and "12\r" is left.
    const std::string keys = "1" + c.sequence + "2\r";
    EXPECT_EQ(RouteReads({{keys, 0}}).type_ahead, "12\r") << c.name << ", in one read";
    // Split after every byte, each read 10 ms after the last: still one sequence.
    std::vector<Read> reads;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The OSC colour string takes 230 ms from its ESC to its BEL, longer than the gap, so the
      // limit has to hold between one byte and the next and not for the whole sequence.
      reads.push_back({keys.substr(i, 1), static_cast<std::int64_t>(10 * i)});
    }
    EXPECT_EQ(RouteReads(reads).type_ahead, "12\r") << c.name << ", a byte a read";
  }
}

TEST(KeyRouterTest, AnEscapeThatNothingFollowsSoonIsAKeyOfItsOwnAndIgnored) {
  // Taken from the router so that the boundary cases follow its value. The gap is inclusive: a key
  // at kGap still belongs to the Esc, one at kGap + 1 does not. The fixed times of 200 ms and more
  // in these tables count on a gap shorter than that.
  constexpr std::int64_t kGap = KeyRouter::kSequenceGapMilliseconds;
  struct Case {
    const char* name;
    std::vector<Read> reads;
    // An Esc or a sequence cut short leaves nothing of itself here: "\x1b[1;" and then "5C" 300 ms
    // later gives "5C".
    std::string type_ahead;
  } cases[] = {
      {"Esc, then 123 a second later", {{"\x1b", 0}, {"123", 1000}}, "123"},
      {"Esc, then 52 Enter just after the gap", {{"\x1b", 0}, {"52\r", kGap + 1}}, "52\r"},
      {"Esc, then 52 Enter within the gap: a stray Esc and 52",
       {{"\x1b", 0}, {"52\r", kGap}},
       "\x1b"
       "52\r"},
      {"Esc at the end of a read, then keys later", {{"1\x1b", 0}, {"2", 500}}, "12"},
      {"Esc Esc, then a key later", {{"\x1b\x1b", 0}, {"7", 200}}, "7"},
      {"Esc, then Enter at once: Enter counts", {{"\x1b\r", 0}}, "\r"},
      {"Esc, then a multibyte character: the character counts", {{"\x1b\xc3\xa9", 0}}, "\xc3\xa9"},
      {"a sequence that stops ends there", {{"\x1b[1;", 0}, {"5C", 300}}, "5C"},
      {"an OSC string that stops ends there", {{"\x1b]0;ti", 0}, {"52\r", 300}}, "52\r"},
      {"an OSC string does not eat Enter", {{"\x1b]0;title\r52", 0}}, "\r52"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteReads(c.reads).type_ahead, c.type_ahead) << c.name;
  }
}

TEST(KeyRouterTest, AnEscapeFollowedAtOnceByAPrintableCharacterStaysWithIt) {
  constexpr std::int64_t kGap = KeyRouter::kSequenceGapMilliseconds;
  struct Case {
    const char* name;
    std::vector<Read> reads;
    // Here the Esc is passed on as a byte in front of its character. With two Escs before a 5 the
    // first is dropped and "\x1b5" is left; an Esc that ends a pause is used up by that, so its 5
    // arrives alone.
    std::string type_ahead;
  } cases[] = {
      {"Alt+5, then 2 Enter",
       {{"\x1b"
         "52\r",
         0}},
       "\x1b"
       "52\r"},
      {"Esc, then 52 Enter in the next read",
       {{"\x1b", 0}, {"52\r", 10}},
       "\x1b"
       "52\r"},
      {"Esc at the end of a read, 5 at the gap's end",
       {{"1\x1b", 0}, {"5", kGap}},
       "1\x1b"
       "5"},
      {"Alt+letter", {{"\x1bx", 0}}, "\x1bx"},
      {"Alt+Space", {{"\x1b 7", 0}}, "\x1b 7"},
      {"Alt+& before a hexadecimal number", {{"\x1b&H10", 0}}, "\x1b&H10"},
      {"Esc and an intermediate byte", {{"\x1b(B", 0}}, "\x1b(B"},
      {"Alt+~", {{"\x1b~", 0}}, "\x1b~"},
      {"Esc Esc 5: the first Esc is a key of its own",
       {{"\x1b\x1b"
         "5",
         0}},
       "\x1b"
       "5"},
      {"an unterminated string, then Alt+x", {{"\x1b]0;t\x1bx", 0}}, "\x1bx"},
      {"Esc ending a pause is dropped, the 5 after it kept",
       {{"\x13\x1b"
         "5",
         0}},
       "5"},
      {"Esc ending a pause, then an arrow key", {{"\x13\x1b[A5", 0}}, "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteReads(c.reads).type_ahead, c.type_ahead) << c.name;
  }
}

// What the user sees at the prompt when the keys come through the router: an Esc typed just
// before a number leaves a stray cell and the retry dialogue, never a run for some other number.
TEST(KeyRouterTest, EscapeAndDigitsAtThePromptGiveTheRetryDialogue) {
  // The one cell the screen shows where the Esc was typed.
  const std::string stray(1, static_cast<char>(LineEditor::kStrayCharacterCell));
  struct Case {
    const char* name;
    std::vector<Read> reads;
    std::string shown;  // row 1
  } cases[] = {
      {"Esc 5 2 Enter in one read",
       {{"\x1b"
         "52\r",
         0}},
       stray + "52"},
      {"Esc, then 5 2 Enter at once", {{"\x1b", 0}, {"5", 1}, {"2\r", 200}}, stray + "52"},
      {"2, Alt+5, Enter",
       {{"2", 0},
        {"\x1b"
         "5",
         300},
        {"\r", 600}},
       "2" + stray + "5"},
  };
  for (const Case& c : cases) {
    const Routed routed = RouteReads(c.reads);
    testing::FakePlatform fake(true, true);
    Console console(fake.platform, ConsoleOptions{});
    // The first line is refused because of its stray cell; the added 7 answers the second prompt
    // and is the number returned.
    fake.keyboard.Type(routed.type_ahead + "7\r");
    EXPECT_EQ(console.AskInteger("How many digits"), 7) << c.name;
    EXPECT_EQ(console.screen().RowText(1), "How many digits? " + c.shown) << c.name;
    EXPECT_EQ(console.screen().RowText(3), "Redo from start") << c.name;
    EXPECT_EQ(console.screen().RowText(4), "How many digits? 7") << c.name;
  }
}

TEST(RequestFlagsTest, BreakAndEchoAreTakenOncePauseAndTerminateStay) {
  RequestFlags flags;
  EXPECT_FALSE(flags.AnyPending());
  flags.RaiseBreak();
  flags.TogglePrintEcho();
  flags.BeginPause();
  flags.Terminate(143);
  // A later request must not replace the status of the first, here 128 + 15 for SIGTERM against
  // 128 + 1 for SIGHUP.
  flags.Terminate(129);

  const KeyRequests first = flags.Take();
  EXPECT_TRUE(first.break_requested);
  EXPECT_EQ(first.echo_toggles, 1);
  EXPECT_TRUE(first.pause);
  EXPECT_EQ(first.terminate_status, 143) << "the first terminate request wins";

  // Nothing is raised between the two calls, so whatever is still set here is a lasting state and
  // not an event used up by the first Take.
  const KeyRequests second = flags.Take();
  EXPECT_FALSE(second.break_requested);
  EXPECT_EQ(second.echo_toggles, 0);
  EXPECT_TRUE(second.pause);
  EXPECT_EQ(second.terminate_status, 143);
}

TEST(RequestFlagsTest, NothingPendingOnceAPauseHasEnded) {
  RequestFlags flags;
  flags.BeginPause();
  EXPECT_TRUE(flags.Take().pause);
  // Take only reports a pause; it stays in force until EndPause is called.
  EXPECT_TRUE(flags.EndPause());
  EXPECT_FALSE(flags.Take().Any());
  EXPECT_FALSE(flags.AnyPending());
}

TEST(RequestFlagsTest, DiscardForgetsKeysTypedAheadButNotATerminateRequest) {
  RequestFlags flags;
  flags.RaiseBreak();
  flags.BeginPause();
  flags.TogglePrintEcho();
  flags.Terminate(131);
  // Every request is raised before this call, so the terminate status is seen to survive it and is
  // not merely set afterwards.
  flags.DiscardKeyRequests();
  const KeyRequests r = flags.Take();
  EXPECT_FALSE(r.break_requested);
  EXPECT_FALSE(r.pause);
  EXPECT_EQ(r.echo_toggles, 0);
  EXPECT_EQ(r.terminate_status, 131);
}

TEST(RequestFlagsTest, WindowChangeStaysPendingUntilTakenAndIsNoKeyRequest) {
  RequestFlags flags;
  flags.NoteWindowChanged();
  EXPECT_TRUE(flags.AnyPending());
  EXPECT_FALSE(flags.HasKeyRequests()) << "a resize ends no wait for a key";
  // Take does not report a window change, although AnyPending does: code that loops until nothing
  // is pending must call TakeWindowChanged as well, or it never finishes.
  EXPECT_FALSE(flags.Take().Any());
  EXPECT_TRUE(flags.AnyPending()) << "still to be taken, as a resume is";
  EXPECT_TRUE(flags.TakeWindowChanged());
  EXPECT_FALSE(flags.TakeWindowChanged());
  EXPECT_FALSE(flags.Take().Any());
  EXPECT_FALSE(flags.AnyPending());
}

}  // namespace
}  // namespace zelmar::testing
