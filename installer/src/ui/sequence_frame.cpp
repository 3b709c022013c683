#include "ui/sequence_frame.h"

#include "toolkit/core/attributes.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

constexpr size_t kNameBufferSize = 260;

int ParseDecimal(const std::wstring& text) {
  int value = 0;
  zvui::ParseInt(text, &value);
  return value;
}

// Skips the decimal digits at i; false when their value reaches the name buffer's size.
bool SkipSmallNumber(const std::wstring& pattern, size_t& i) {
  size_t value = 0;
  for (; i < pattern.size() && pattern[i] >= L'0' && pattern[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<size_t>(pattern[i] - L'0');
    if (value >= kNameBufferSize) return false;
  }
  return true;
}

}  // namespace

// The pattern comes from a layout: accept only literal text, "%%" and exactly one
// integer conversion, so that a stray "%s" can never read an argument that is not there.
bool IsSingleIntegerPattern(const std::wstring& pattern) {
  if (pattern.find(L'\0') != std::wstring::npos) return false;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'%') continue;
    if (++i >= pattern.size()) return false;
    if (pattern[i] == L'%') continue;
    while (i < pattern.size() && std::wcschr(L"-+ #0", pattern[i])) ++i;
    // A width or precision that no name buffer can hold is refused here: formatting
    // it would first write all of its padding, up to two billion characters a frame.
    if (!SkipSmallNumber(pattern, i)) return false;
    if (i < pattern.size() && pattern[i] == L'.') {
      ++i;
      if (!SkipSmallNumber(pattern, i)) return false;
    }
    if (i >= pattern.size() || !std::wcschr(L"diuxXo", pattern[i])) return false;
    ++conversions;
  }
  return conversions == 1;
}

SequenceFrame SequenceFrame::ButtonDefaults() {
  return SequenceFrame{};
}

SequenceFrame SequenceFrame::LabelDefaults() {
  SequenceFrame frame;
  frame.round = false;
  frame.spanMs = 30;
  return frame;
}

std::wstring FormatSequenceName(const std::wstring& pattern, unsigned int index) {
  if (!IsSingleIntegerPattern(pattern)) return {};
  wchar_t buffer[kNameBufferSize];
  const int written = std::swprintf(buffer, kNameBufferSize, pattern.c_str(), index);
  if (written < 0 || static_cast<size_t>(written) >= kNameBufferSize) return {};
  return std::wstring(buffer, static_cast<size_t>(written));
}

SequenceStep StepSequence(SequenceFrame& frame) {
  SequenceStep step;
  if (frame.pattern.empty()) return step;  // nothing to animate: the base control's timer only
  if (frame.count == 0) {
    step.action = SequenceStep::kStop;
    return step;
  }
  const bool round = frame.round && frame.count >= 2;
  if (!round && !frame.forward) frame.forward = true;  // a clamped round sequence runs forward
  if (frame.forward && frame.index > frame.count - 1) {
    if (round) {
      frame.forward = false;
      frame.index = frame.count - 2;
    } else {
      frame.index = 0;
      if (!frame.loop) {
        step.action = SequenceStep::kStop;
        return step;
      }
    }
  }
  if (!frame.forward && frame.index == 0) {
    frame.forward = true;
    frame.index = 0;
    if (!frame.loop) {
      step.action = SequenceStep::kStop;
      return step;
    }
  }
  const unsigned int shown = frame.index;
  frame.index = frame.forward ? frame.index + 1 : frame.index - 1;
  step.image = FormatSequenceName(frame.pattern, shown);
  step.action = step.image.empty() ? SequenceStep::kNothing : SequenceStep::kShow;
  return step;
}

void RestartSequence(SequenceFrame& frame) {
  frame.index = 0;
}

bool ApplySequenceAttribute(SequenceFrame& frame, const std::wstring& name,
                            const std::wstring& value) {
  const bool isTrue = value != L"false";
  if (name == L"sequencebkimage") {
    frame.pattern = value;
  } else if (zvui::EqualsNoCase(name, L"sequencecount")) {
    const int count = ParseDecimal(value);
    frame.count = count < 0 ? 0u : static_cast<unsigned int>(count);
  } else if (zvui::EqualsNoCase(name, L"sequencespan")) {
    frame.spanMs = ParseDecimal(value);
  } else if (zvui::EqualsNoCase(name, L"sequenceloop")) {
    frame.loop = isTrue;
  } else if (zvui::EqualsNoCase(name, L"autostart")) {
    frame.autoStart = isTrue;
  } else if (zvui::EqualsNoCase(name, L"sequenceround")) {
    frame.round = isTrue;
  } else {
    return false;
  }
  return true;
}

std::vector<std::wstring> UpcomingFrames(const SequenceFrame& frame, unsigned n) {
  SequenceFrame ahead = frame;
  std::vector<std::wstring> names;
  for (unsigned i = 0; i < n; ++i) {
    const SequenceStep step = StepSequence(ahead);
    if (step.action == SequenceStep::kStop) break;
    if (step.action == SequenceStep::kShow) names.push_back(step.image);
  }
  return names;
}

void FrameTimes::Add(double ms) {
  // A looping animation left running for hours must not grow without end: past the cap
  // every other sample is dropped, which keeps the spread of the whole run.
  constexpr size_t kCap = 4096;
  if (m_Samples.size() >= kCap) {
    for (size_t i = 0; i < m_Samples.size() / 2; ++i) m_Samples[i] = m_Samples[i * 2];
    m_Samples.resize(m_Samples.size() / 2);
  }
  m_Samples.push_back(static_cast<float>(ms));
}

double FrameTimes::Median() const {
  if (m_Samples.empty()) return 0;
  std::vector<float> sorted = m_Samples;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  return sorted[sorted.size() / 2];
}

double FrameTimes::Worst() const {
  return m_Samples.empty() ? 0 : *std::max_element(m_Samples.begin(), m_Samples.end());
}
