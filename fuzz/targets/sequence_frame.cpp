// The frame-sequence attributes of a layout and the animation they drive: the name
// pattern is printf-style text from the layout, formatted for every frame shown.
// Input: lines "name=value" applied to a button's and a label's sequence, then the steps.
#include "fuzz_support.h"

#include "base/text.h"
#include "ui/sequence_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utils::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  SequenceFrame button = SequenceFrame::ButtonDefaults();
  SequenceFrame label = SequenceFrame::LabelDefaults();
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    ApplySequenceAttribute(button, line.substr(0, eq), line.substr(eq + 1));
    ApplySequenceAttribute(label, line.substr(0, eq), line.substr(eq + 1));
  }
  for (SequenceFrame* frame : {&button, &label}) {
    // Enough steps to pass both ends of a short sequence twice.
    for (int i = 0; i < 64; ++i) {
      const SequenceStep step = StepSequence(*frame);
      if (step.action == SequenceStep::kShow) FUZZ_CHECK(!step.image.empty() && step.image.size() < 260);
      if (step.action == SequenceStep::kStop) break;
      if (i == 40) RestartSequence(*frame);
    }
  }
  FormatSequenceName(button.pattern, 0xFFFFFFFFu);
  return 0;
}
