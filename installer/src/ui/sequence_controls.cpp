/*
 * Connects the frame-stepping functions to two toolkit controls, a button and a label. Layout
 * attributes fill each control's own SequenceFrame, DoInit starts the timer if autoStart is set,
 * and each expiry reaches StepControl through DoEvent, which swaps the image or kills the timer.
 * The two classes differ in their defaults and in the label's Restart.
 */
#include "ui/sequence_controls.h"

namespace zvui {
namespace {

// Timer period as the toolkit takes it; a negative span from a layout would otherwise
// become a period of weeks.
unsigned PeriodMs(const SequenceFrame& frame) {
  return frame.spanMs > 0 ? static_cast<unsigned>(frame.spanMs) : 0u;
}

// One timer expiry of either control, after the base class has seen the event.
void StepControl(Control& control, SequenceFrame& frame, const Event& event) {
  if (event.type != EventType::Timer || event.wParam != kSequenceTimerId) return;
  // The step advances the frame's state even when nothing is drawn. With count 3, a button's round
  // sequence shows 0, 1, 2, 1, 0, 1, while a plain one that doesn't loop shows 0, 1, 2 and stops
  // on the fourth expiry.
  const SequenceStep step = StepSequence(frame);
  switch (step.action) {
    case SequenceStep::kShow:
      control.SetBkImage(step.image);
      control.Invalidate();
      break;
    case SequenceStep::kStop:
      control.KillTimer(kSequenceTimerId);
      break;
    case SequenceStep::kNothing:
      break;
  }
}

}  // namespace

CSequenceButtonUI::CSequenceButtonUI() : m_Sequence(SequenceFrame::ButtonDefaults()) {}

void* CSequenceButtonUI::GetInterface(const std::wstring& name) {
  // The pointer travels as void*, so callers must cast it back to exactly this class.
  if (name == L"SequenceButton") return this;
  return ButtonControl::GetInterface(name);
}

void CSequenceButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Sequence attributes are consumed here and never reach the base class.
  if (!ApplySequenceAttribute(m_Sequence, name, value)) ButtonControl::SetAttribute(name, value);
}

void CSequenceButtonUI::DoInit() {
  ButtonControl::DoInit();
  // autoStart is read only here, so setting the attribute later doesn't start the timer.
  if (m_Sequence.autoStart) SetTimer(kSequenceTimerId, PeriodMs(m_Sequence));
}

void CSequenceButtonUI::DoEvent(Event& event) {
  const Event seen = event;  // the base may hand the event on; step on what arrived
  ButtonControl::DoEvent(event);
  StepControl(*this, m_Sequence, seen);
}

void CSequenceButtonUI::SetPattern(const std::wstring& pattern) { m_Sequence.pattern = pattern; }
std::wstring CSequenceButtonUI::GetPattern() const { return m_Sequence.pattern; }
void CSequenceButtonUI::SetCount(unsigned int count) { m_Sequence.count = count; }
unsigned int CSequenceButtonUI::GetCount() const { return m_Sequence.count; }
// A running timer keeps its old period; the new span counts from the next SetTimer.
void CSequenceButtonUI::SetSpan(int spanMs) { m_Sequence.spanMs = spanMs; }
int CSequenceButtonUI::GetSpan() const { return m_Sequence.spanMs; }

CSequenceLabelUI::CSequenceLabelUI() : m_Sequence(SequenceFrame::LabelDefaults()) {}

void* CSequenceLabelUI::GetInterface(const std::wstring& name) {
  if (name == L"SequenceLabel") return this;
  return LabelControl::GetInterface(name);
}

void CSequenceLabelUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (!ApplySequenceAttribute(m_Sequence, name, value)) LabelControl::SetAttribute(name, value);
}

void CSequenceLabelUI::DoInit() {
  LabelControl::DoInit();
  if (m_Sequence.autoStart) SetTimer(kSequenceTimerId, PeriodMs(m_Sequence));
}

void CSequenceLabelUI::DoEvent(Event& event) {
  const Event seen = event;
  LabelControl::DoEvent(event);
  StepControl(*this, m_Sequence, seen);
}

void CSequenceLabelUI::Restart() {
  RestartSequence(m_Sequence);
  // Starts the timer whatever autoStart says. Frame 0 appears at the first expiry, 30 ms later by
  // default, not at once.
  SetTimer(kSequenceTimerId, PeriodMs(m_Sequence));
}

void CSequenceLabelUI::SetPattern(const std::wstring& pattern) { m_Sequence.pattern = pattern; }
std::wstring CSequenceLabelUI::GetPattern() const { return m_Sequence.pattern; }
void CSequenceLabelUI::SetCount(unsigned int count) { m_Sequence.count = count; }
unsigned int CSequenceLabelUI::GetCount() const { return m_Sequence.count; }
void CSequenceLabelUI::SetSpan(int spanMs) { m_Sequence.spanMs = spanMs; }
int CSequenceLabelUI::GetSpan() const { return m_Sequence.spanMs; }

Control* CreateSequenceControl(const std::wstring& elementName) {
  // Names must match exactly, including case. The new control is handed to the caller; nothing
  // here keeps or deletes it.
  if (elementName == L"SequenceButton") return new CSequenceButtonUI();
  if (elementName == L"SequenceLabel") return new CSequenceLabelUI();
  return nullptr;
}

}  // namespace zvui
