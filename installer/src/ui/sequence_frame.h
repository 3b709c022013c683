// Frame-sequence stepping shared by the animated button and label: which numbered image
// to show next, when to reverse, when to stop. Plain data and functions so that the
// sequences can be checked without a window or a timer.
#pragma once

#include <string>
#include <vector>

// The animation's toolkit timer id on the control itself.
constexpr unsigned kSequenceTimerId = 2100;

struct SequenceFrame {
  std::wstring pattern;  // printf-style name with one integer conversion ("...\%.3d.png")
  bool autoStart = false;
  bool loop = true;
  bool forward = true;  // current direction (runtime state)
  bool round = true;    // ping-pong at the ends instead of wrapping
  unsigned int index = 0;  // next frame to show
  unsigned int count = 0;  // frames 0 .. count - 1
  int spanMs = 60;

  static SequenceFrame ButtonDefaults();  // round, 60 ms
  static SequenceFrame LabelDefaults();   // not round, 30 ms
};

struct SequenceStep {
  enum Action {
    kNothing,  // no frame this time; the timer goes on
    kShow,     // make `image` the background and repaint
    kStop,     // kill the timer; the last frame shown stays
  };
  Action action = kNothing;
  std::wstring image;
};

// One timer expiry. Counts the layouts never use are clamped: a count of 0 has no
// frame to show and stops; below 2 frames a round sequence has nothing to reverse
// through and wraps like a plain one. A pattern that is not exactly one integer
// conversion (or whose name does not fit 259 characters) shows nothing for that step.
SequenceStep StepSequence(SequenceFrame& frame);

// Restart of a label: from frame 0 again; direction and flags keep their values.
void RestartSequence(SequenceFrame& frame);

// Layout attributes of the two controls. Returns false for any attribute that is not a
// sequence attribute, which then belongs to the base control. "sequencebkimage" must be
// written exactly so; the others are matched without regard to case. Boolean values
// are false only for exactly "false".
bool ApplySequenceAttribute(SequenceFrame& frame, const std::wstring& name,
                            const std::wstring& value);

// A printf-style pattern made only of literal text, "%%" and exactly one integer
// conversion (flags, width and precision allowed), so that formatting it with one
// integer can never read an argument that is not there.
bool IsSingleIntegerPattern(const std::wstring& pattern);

// The file name of frame `index`: empty when the pattern is not a single integer
// conversion or the result would not fit a 260-character buffer.
std::wstring FormatSequenceName(const std::wstring& pattern, unsigned int index);

// The images the next `n` timer expiries would show, in order, without changing the
// frame: what a player decodes ahead of the one shown. Fewer at a stop.
std::vector<std::wstring> UpcomingFrames(const SequenceFrame& frame, unsigned n);

// Frame times of a playing sequence (decode and draw of one frame), for the log.
class FrameTimes {
 public:
  void Add(double ms);
  size_t Count() const { return m_Samples.size(); }
  double Median() const;
  double Worst() const;

 private:
  std::vector<float> m_Samples;
};
