#include "platform/terminal/key_router.h"

#include <gtest/gtest.h>

#include <string>

namespace zelmar {
namespace {

TEST(KeyRouterTest, RequestKeysAndTypeAhead) {
  struct Case {
    const char* name;
    std::string keys;
    bool break_requested;
    bool pause;
    int echo_toggles;
    std::string type_ahead;
  } cases[] = {
      {"plain keys", "52\r", false, false, 0, "52\r"},
      {"Ctrl+C", "\x03", true, false, 0, ""},
      {"Ctrl+S", "\x13", false, true, 0, ""},
      {"pause ended by a key, which is dropped", "\x13x5", false, false, 0, "5"},
      {"pause ended by an arrow key, dropped whole", "\x13\x1b[A", false, false, 0, ""},
      {"Ctrl+S again keeps the pause", "\x13\x13", false, true, 0, ""},
      {"break during a pause", "\x13\x03", true, true, 0, ""},
      {"Ctrl+P during a pause ends it", "\x13\x10", false, false, 0, ""},
      {"Ctrl+P twice",
       "\x10"
       "1\x10",
       false, false, 2, "1"},
      {"other control keys go to the editor", "\x15\x7f\t", false, false, 0, "\x15\x7f\t"},
  };
  for (const Case& c : cases) {
    RequestFlags flags;
    std::deque<unsigned char> type_ahead;
    RouteKeys(c.keys, flags, type_ahead);
    const KeyRequests r = flags.Take();
    EXPECT_EQ(r.break_requested, c.break_requested) << c.name;
    EXPECT_EQ(r.pause, c.pause) << c.name;
    EXPECT_EQ(r.echo_toggles, c.echo_toggles) << c.name;
    EXPECT_EQ(std::string(type_ahead.begin(), type_ahead.end()), c.type_ahead) << c.name;
  }
}

TEST(RequestFlagsTest, BreakAndEchoAreTakenOncePauseAndTerminateStay) {
  RequestFlags flags;
  EXPECT_FALSE(flags.AnyPending());
  flags.RaiseBreak();
  flags.TogglePrintEcho();
  flags.BeginPause();
  flags.Terminate(143);
  flags.Terminate(129);

  const KeyRequests first = flags.Take();
  EXPECT_TRUE(first.break_requested);
  EXPECT_EQ(first.echo_toggles, 1);
  EXPECT_TRUE(first.pause);
  EXPECT_EQ(first.terminate_status, 143) << "the first terminate request wins";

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
  EXPECT_FALSE(flags.Take().Any());
  EXPECT_TRUE(flags.AnyPending()) << "still to be taken, as a resume is";
  EXPECT_TRUE(flags.TakeWindowChanged());
  EXPECT_FALSE(flags.TakeWindowChanged());
  EXPECT_FALSE(flags.Take().Any());
  EXPECT_FALSE(flags.AnyPending());
}

}  // namespace
}  // namespace zelmar
