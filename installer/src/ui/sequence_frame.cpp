#include "ui/sequence_frame.h"

#include "toolkit/core/attributes.h"

#include <cwchar>
#include <cwctype>

namespace {

constexpr size_t kNameBufferSize = 260;

int ParseDecimal(const std::wstring& text) {
  int value = 0;
  zvui::ParseInt(text, &value);
  return value;
}

}  // namespace

bool IsSingleIntegerPattern(const std::wstring& pattern) {
  if (pattern.find(L'\0') != std::wstring::npos) return false;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'%') continue;
    if (++i >= pattern.size()) return false;
    if (pattern[i] == L'%') continue;
    while (i < pattern.size() && std::wcschr(L"-+ #0", pattern[i])) ++i;
    while (i < pattern.size() && std::iswdigit(pattern[i])) ++i;
    if (i < pattern.size() && pattern[i] == L'.') {
      ++i;
      while (i < pattern.size() && std::iswdigit(pattern[i])) ++i;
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
