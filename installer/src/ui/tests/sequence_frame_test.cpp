/*
 * Checks the frame arithmetic behind the animated controls without a window or a timer. Configure
 * fills a SequenceFrame from attributes as markup would give them, and RunSteps calls StepSequence
 * once for each imagined timer expiry and turns the outcomes into a list of numbers. Range and
 * Concat build the lists to compare with. The position is kept in the SequenceFrame itself, so a
 * second run goes on where the first ended unless RestartSequence comes between them. Name
 * patterns and attribute parsing have their own tables.
 */
#include "ui/sequence_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Attr {
  const wchar_t* name;
  const wchar_t* value;
};

// Works on its own copy and returns it, so calls can be nested in a table. An attribute that is
// not recognised fails the test, yet the remaining ones are still applied.
SequenceFrame Configure(SequenceFrame frame, std::initializer_list<Attr> attrs) {
  for (const Attr& a : attrs) EXPECT_TRUE(ApplySequenceAttribute(frame, a.name, a.value)) << a.name;
  return frame;
}

// Runs up to `steps` timer expiries; each shown frame is recorded by its number, a stop
// as -1 (after which the timer would be dead, so the run ends).
std::vector<int> RunSteps(SequenceFrame& frame, int steps) {
  std::vector<int> shown;
  for (int i = 0; i < steps; ++i) {
    const SequenceStep step = StepSequence(frame);
    if (step.action == SequenceStep::kStop) {
      shown.push_back(-1);
      break;
    }
    // Expects names made from the pattern f%d: dropping the first letter turns f12 into 12. A step
    // that shows nothing leaves no entry, so a list can be shorter than the number of steps.
    if (step.action == SequenceStep::kShow) shown.push_back(std::stoi(step.image.substr(1)));
  }
  return shown;
}

// The end is tested after the number is stored, so equal bounds give one entry and both directions
// share the loop: 48 to 1 gives 48 numbers.
std::vector<int> Range(int from, int to) {  // inclusive, either direction
  std::vector<int> out;
  for (int i = from;; i += from <= to ? 1 : -1) {
    out.push_back(i);
    if (i == to) break;
  }
  return out;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SequenceFrame, DefaultsOfTheTwoControls) {
  const SequenceFrame button = SequenceFrame::ButtonDefaults();
  const SequenceFrame label = SequenceFrame::LabelDefaults();
  EXPECT_TRUE(button.round);
  EXPECT_EQ(button.spanMs, 60);
  EXPECT_FALSE(label.round);
  EXPECT_EQ(label.spanMs, 30);
  // The two controls differ only in round and span; these defaults are common to both.
  for (const SequenceFrame& f : {button, label}) {
    EXPECT_TRUE(f.pattern.empty());
    EXPECT_FALSE(f.autoStart);
    EXPECT_TRUE(f.loop);
    EXPECT_TRUE(f.forward);
    EXPECT_EQ(f.index, 0u);
    EXPECT_EQ(f.count, 0u);
  }
}

// Running back and forth over n frames takes 2 * (n - 1) steps, because neither end is shown twice
// in a row: 50 frames give 98. The looping rows run past a full cycle to include the turn or wrap.
// Rows that stop allow more steps than they use: 5 frames without loop show 8 images, 0 up to 4
// and down to 1, and then stop without returning to 0.
TEST(SequenceFrame, SequencesOfTheShippedControlsAndTheFourModes) {
  struct Case {
    const char* what;
    SequenceFrame frame;
    int steps;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"install button: ping-pong over 50 frames, 98 steps a cycle",
       Configure(SequenceFrame::ButtonDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"50"}, {L"autostart", L"true"}}),
       2 * 98 + 2, Concat({Range(0, 49), Range(48, 1), Range(0, 49), Range(48, 1), {0, 1}})},
      {"progress animation: 92 frames wrapping",
       Configure(SequenceFrame::LabelDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"92"}, {L"sequencespan", L"30"}}),
       92 + 3, Concat({Range(0, 91), {0, 1, 2}})},
      {"finish animation: once, stops on the last frame",
       Configure(SequenceFrame::LabelDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"34"}, {L"sequenceloop", L"false"}}),
       100, Concat({Range(0, 33), {-1}})},
      {"round without loop stops on frame 1",
       Configure(SequenceFrame::ButtonDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"5"}, {L"sequenceloop", L"false"}}),
       100, {0, 1, 2, 3, 4, 3, 2, 1, -1}},
      {"count 0 has nothing to show and stops",
       Configure(SequenceFrame::ButtonDefaults(), {{L"sequencebkimage", L"f%d"}}), 5, {-1}},
      {"one frame, round and looping, repeats frame 0",
       Configure(SequenceFrame::ButtonDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"1"}}),
       4, {0, 0, 0, 0}},
      {"one frame, round, not looping, shows it once",
       Configure(SequenceFrame::ButtonDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"1"}, {L"sequenceloop", L"false"}}),
       5, {0, -1}},
      {"two frames, round and looping",
       Configure(SequenceFrame::ButtonDefaults(),
                 {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"2"}}),
       6, {0, 1, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stepping changes the frame and the table is const, so each row runs on a copy.
    SequenceFrame frame = c.frame;
    EXPECT_EQ(RunSteps(frame, c.steps), c.expected);
  }
}

TEST(SequenceFrame, NamesFollowThePattern) {
  SequenceFrame frame = Configure(SequenceFrame::ButtonDefaults(),
                                  {{L"sequencebkimage", L"res\\mainWnd\\installBtnAnimate\\%.3d.png"},
                                   {L"sequencecount", L"50"}});
  EXPECT_EQ(StepSequence(frame).image, L"res\\mainWnd\\installBtnAnimate\\000.png");
  // The index names the frame that the next step shows, so setting it to 49 yields 049 at once.
  frame.index = 49;
  EXPECT_EQ(StepSequence(frame).image, L"res\\mainWnd\\installBtnAnimate\\049.png");

  // An empty expected name means that the pattern is refused. Accepted ones hold exactly one
  // integer conversion, with %% counted as a plain percent sign. Only one number is passed for
  // formatting, so a second conversion or a * would read an argument that does not exist, and %s
  // would take the number for a pointer.
  struct Case {
    const wchar_t* pattern;
    unsigned index;
    const wchar_t* expected;
  };
  // The limit is 259 characters and a terminating NUL. With index 1234, 256 letters make 260
  // characters and are refused, while 255 letters make 259 and pass. The other string is what
  // %259d gives for 1: 258 spaces and the digit.
  const std::wstring tooLong = std::wstring(256, L'a') + L"%d";
  const std::wstring widest = std::wstring(258, L' ') + L"1";
  const Case cases[] = {
      {L"%.3d.png", 7, L"007.png"},
      {L"100%%\\%03u", 10, L"100%\\010"},
      {L"%x.png", 255, L"ff.png"},
      {L"plain.png", 1, L""},       // no conversion
      {L"%d-%d.png", 1, L""},       // two conversions
      {L"%s.png", 1, L""},          // not an integer
      {L"%*d.png", 1, L""},         // would read a second argument
      {L"trailing %", 1, L""},
      {tooLong.c_str(), 1234, L""},  // does not fit 260 characters
      {L"%999999999d", 1, L""},      // padding beyond any name: refused, not written out
      {L"%.260d", 1, L""},
      {L"%259d", 1, widest.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern length " << std::wcslen(c.pattern));
    EXPECT_EQ(FormatSequenceName(c.pattern, c.index), c.expected);
  }
  EXPECT_EQ(FormatSequenceName(std::wstring(255, L'a') + L"%d", 1234).size(), 259u);
  // The explicit length 5 keeps the NUL and the percent sign behind it in the pattern. Formatting
  // as a C string would end at the NUL and see only a%d, so such a pattern is refused as a whole.
  EXPECT_EQ(FormatSequenceName(std::wstring(L"a%d\0%", 5), 1), L"");  // a NUL hides the rest
}

// Both cases answer kNothing, not kStop, so a control's timer would keep running and notifying. An
// empty pattern also leaves the index at 0. The unusable one is stepped five times with a count of
// 3, so passing the end of its range does not stop it either.
TEST(SequenceFrame, EmptyPatternOrUnusablePatternDoesNotStop) {
  SequenceFrame empty = SequenceFrame::LabelDefaults();
  empty.count = 10;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StepSequence(empty).action, SequenceStep::kNothing);
  EXPECT_EQ(empty.index, 0u);

  SequenceFrame broken = SequenceFrame::LabelDefaults();
  broken.pattern = L"%s";
  broken.count = 3;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(StepSequence(broken).action, SequenceStep::kNothing);
}

TEST(SequenceFrame, RestartBeginsAgainAndKeepsDirection) {
  SequenceFrame label = Configure(SequenceFrame::LabelDefaults(),
                                  {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"92"}});
  // After 40 steps the next frame would be 40; the restart brings back 0.
  RunSteps(label, 40);
  RestartSequence(label);
  EXPECT_EQ(RunSteps(label, 3), (std::vector<int>{0, 1, 2}));

  SequenceFrame button = Configure(SequenceFrame::ButtonDefaults(),
                                   {{L"sequencebkimage", L"f%d"}, {L"sequencecount", L"5"}});
  RunSteps(button, 6);  // 0 1 2 3 4 3: now running backwards
  ASSERT_FALSE(button.forward);
  RestartSequence(button);
  // A restart resets the position only. A round sequence copes with that because frame 0 is where
  // it turns forward anyway, so the images are the same as in a first run.
  EXPECT_FALSE(button.forward);
  EXPECT_EQ(RunSteps(button, 3), (std::vector<int>{0, 1, 2}));  // turns at 0 at once
}

// Names match in any case except sequencebkimage, which must be all lower case. A flag becomes
// false only for the exact value false: False, an empty value, 0 and no all count as true, so
// AutoStart="no" switches the animation on. A count takes the leading digits, 12 from 12abc, and
// becomes 0 for negative or non-numeric text.
TEST(SequenceFrame, AttributeRules) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    bool handled;
    bool loop, autoStart, round;
    unsigned count;
    int spanMs;
    const wchar_t* pattern;
  };
  // Start: button defaults (loop, no auto start, round, count 0, 60 ms, no pattern).
  const Case cases[] = {
      {L"sequencebkimage", L"a%d.png", true, true, false, true, 0, 60, L"a%d.png"},
      {L"SequenceBkImage", L"a%d.png", false, true, false, true, 0, 60, L""},
      {L"sequencecount", L"50", true, true, false, true, 50, 60, L""},
      {L"SEQUENCECOUNT", L"34", true, true, false, true, 34, 60, L""},
      {L"sequencecount", L"12abc", true, true, false, true, 12, 60, L""},
      {L"sequencecount", L"-3", true, true, false, true, 0, 60, L""},
      {L"sequencecount", L"x", true, true, false, true, 0, 60, L""},
      {L"SequenceSpan", L"30", true, true, false, true, 0, 30, L""},
      {L"sequenceloop", L"false", true, false, false, true, 0, 60, L""},
      {L"sequenceloop", L"False", true, true, false, true, 0, 60, L""},
      {L"SEQUENCELOOP", L"FALSE", true, true, false, true, 0, 60, L""},
      {L"sequenceloop", L"", true, true, false, true, 0, 60, L""},
      {L"autostart", L"true", true, true, true, true, 0, 60, L""},
      {L"AutoStart", L"no", true, true, true, true, 0, 60, L""},
      {L"autostart", L"false", true, true, false, true, 0, 60, L""},
      {L"sequenceround", L"false", true, true, false, false, 0, 60, L""},
      {L"SequenceRound", L"0", true, true, false, true, 0, 60, L""},
      {L"bkimage", L"x.png", false, true, false, true, 0, 60, L""},
      {L"text", L"false", false, true, false, true, 0, 60, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << c.name << " = " << c.value);
    // Every row starts from the defaults, so a column that differs from them is the effect of that
    // row's single attribute.
    SequenceFrame frame = SequenceFrame::ButtonDefaults();
    // The fields are compared for unhandled attributes too, since those must leave the frame as it
    // was.
    EXPECT_EQ(ApplySequenceAttribute(frame, c.name, c.value), c.handled);
    EXPECT_EQ(frame.loop, c.loop);
    EXPECT_EQ(frame.autoStart, c.autoStart);
    EXPECT_EQ(frame.round, c.round);
    EXPECT_EQ(frame.count, c.count);
    EXPECT_EQ(frame.spanMs, c.spanMs);
    EXPECT_EQ(frame.pattern, c.pattern);
  }
}

}  // namespace
