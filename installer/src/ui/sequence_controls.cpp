/*
 * Plays numbered image sequences as the background of a button or a label. Each control holds a
 * SequenceFrame with the playback state and a SequencePlayer with the decoded frames and timings.
 * A timer event passes through the base class to StepControl, which advances the state, sets the
 * new background, lets the player decode ahead and requests a repaint. The paint override then
 * times the drawing of that frame. The timer starts in DoInit when autoStart is set, or in the
 * label's Restart.
 */
#include "ui/sequence_controls.h"

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "toolkit/core/manager.h"

namespace zvui {
namespace {

// The steady clock never runs backwards, so a change of the system time cannot distort a measured
// duration.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Null while the control has no manager; callers then leave the cache alone.
ImageCache* ImagesOf(Control& control) {
  ControlManager* manager = control.GetManager();
  return manager ? &manager->Images() : nullptr;
}

// A frame name is an image attribute like any background ("file='...' mask='...'" too).
const Image* DecodeFrame(ImageCache& images, const std::wstring& frame) {
  ImageAttr attr;
  return ParseImageAttr(frame, &attr) ? images.Get(attr.file, attr.hasMask, attr.mask) : nullptr;
}

void ReleaseFrame(ImageCache& images, const std::wstring& frame) {
  ImageAttr attr;
  if (ParseImageAttr(frame, &attr)) images.Release(attr.file);
}

// Timer period as the toolkit takes it; a negative span from a layout would otherwise
// become a period of weeks.
unsigned PeriodMs(const SequenceFrame& frame) {
  // Cast directly, a span of -1 would become 4294967295 ms, about 49 days.
  return frame.spanMs > 0 ? static_cast<unsigned>(frame.spanMs) : 0u;
}

// One timer expiry of either control, after the base class has seen the event.
void StepControl(Control& control, SequenceFrame& frame, SequencePlayer& player, const Event& event) {
  if (event.type != EventType::Timer || event.wParam != kSequenceTimerId) return;
  // The state advances before AfterShow runs, so UpcomingFrames there counts from the frame now
  // being shown.
  const SequenceStep step = StepSequence(frame);
  switch (step.action) {
    case SequenceStep::kShow:
      control.SetBkImage(step.image);
      player.AfterShow(control, frame, step.image);
      control.Invalidate();
      break;
    case SequenceStep::kStop:
      // Only the timer ends; the background set last stays in place.
      control.KillTimer(kSequenceTimerId);
      break;
    case SequenceStep::kNothing:
      break;
  }
}

}  // namespace

SequencePlayer::~SequencePlayer() {
  // Nothing is logged for a control that never completed a timed draw.
  if (m_Times.Count() == 0) return;
  ZV_LOG(L"%ls: %u frames, decode and draw median %.2f ms, worst %.2f ms\r\n", m_Name.c_str(),
         static_cast<unsigned>(m_Times.Count()), m_Times.Median(), m_Times.Worst());
}

void SequencePlayer::AfterShow(Control& control, const SequenceFrame& frame, const std::wstring& shown) {
  ImageCache* images = ImagesOf(control);
  if (!images) return;
  // A hidden control gives up its decoded frames; the ring fills again at the first step after it
  // becomes visible.
  if (!control.IsVisibleInTree()) {
    ReleaseAll(control);
    return;
  }
  const int64_t start = NowMicros();
  // The shown frame goes first and repeats are dropped, as a short looping sequence can name the
  // same frame twice.
  std::vector<std::wstring> keep{shown};
  for (const std::wstring& next : UpcomingFrames(frame, kSequenceFramesAhead)) {
    if (std::find(keep.begin(), keep.end(), next) == keep.end()) keep.push_back(next);
  }
  for (const std::wstring& name : keep) DecodeFrame(*images, name);
  // Releases what fell out of the window. With two frames ahead, a ring of 3, 4, 5 becomes 4, 5, 6
  // when frame 4 is shown, and only 3 is released.
  for (const std::wstring& name : m_Ring) {
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) ReleaseFrame(*images, name);
  }
  m_Ring = std::move(keep);
  m_PendingMs = static_cast<double>(NowMicros() - start) / 1000.0;
  // Marks one measurement as open. If another frame is shown before a paint, its decode time
  // replaces this one.
  m_Pending = true;
}

void SequencePlayer::ReleaseAll(Control& control) {
  if (ImageCache* images = ImagesOf(control)) {
    for (const std::wstring& name : m_Ring) ReleaseFrame(*images, name);
  }
  m_Ring.clear();
  m_Pending = false;
}

// Zero means no measurement is open, so EndDraw ignores the paint.
void SequencePlayer::BeginDraw() { m_DrawStart = m_Pending ? NowMicros() : 0; }

void SequencePlayer::EndDraw() {
  if (!m_Pending || !m_DrawStart) return;
  // Decode and draw are added up: 3.5 ms and 1.5 ms record 5.0. Clearing the flag afterwards keeps
  // later repaints of the same frame out of the statistics.
  m_Times.Add(m_PendingMs + static_cast<double>(NowMicros() - m_DrawStart) / 1000.0);
  m_Pending = false;
}

CSequenceButtonUI::CSequenceButtonUI() : m_Sequence(SequenceFrame::ButtonDefaults()) {}

void* CSequenceButtonUI::GetInterface(const std::wstring& name) {
  // The result is a void pointer, so the caller must cast it back to exactly this class.
  if (name == L"SequenceButton") return this;
  return ButtonControl::GetInterface(name);
}

void CSequenceButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // The sequence gets the attribute first; the base class sees only the names it does not accept.
  if (!ApplySequenceAttribute(m_Sequence, name, value)) ButtonControl::SetAttribute(name, value);
}

void CSequenceButtonUI::DoInit() {
  ButtonControl::DoInit();
  m_Player.SetName(GetName());
  if (m_Sequence.autoStart) SetTimer(kSequenceTimerId, PeriodMs(m_Sequence));
}

void CSequenceButtonUI::DoEvent(Event& event) {
  const Event seen = event;  // the base may hand the event on; step on what arrived
  ButtonControl::DoEvent(event);
  StepControl(*this, m_Sequence, m_Player, seen);
}

void CSequenceButtonUI::PaintBkImage(Canvas& canvas) {
  m_Player.BeginDraw();
  ButtonControl::PaintBkImage(canvas);
  m_Player.EndDraw();
}

void CSequenceButtonUI::SetPattern(const std::wstring& pattern) { m_Sequence.pattern = pattern; }
std::wstring CSequenceButtonUI::GetPattern() const { return m_Sequence.pattern; }
void CSequenceButtonUI::SetCount(unsigned int count) { m_Sequence.count = count; }
unsigned int CSequenceButtonUI::GetCount() const { return m_Sequence.count; }
// A running timer keeps its period, since the span is read only when the timer is set.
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
  m_Player.SetName(GetName());
  if (m_Sequence.autoStart) SetTimer(kSequenceTimerId, PeriodMs(m_Sequence));
}

void CSequenceLabelUI::DoEvent(Event& event) {
  const Event seen = event;
  LabelControl::DoEvent(event);
  StepControl(*this, m_Sequence, m_Player, seen);
}

// Rewinds before setting the timer, which also revives a sequence whose timer was killed at its
// end.
void CSequenceLabelUI::Restart() {
  RestartSequence(m_Sequence);
  SetTimer(kSequenceTimerId, PeriodMs(m_Sequence));
}

void CSequenceLabelUI::PaintBkImage(Canvas& canvas) {
  m_Player.BeginDraw();
  LabelControl::PaintBkImage(canvas);
  m_Player.EndDraw();
}

void CSequenceLabelUI::SetPattern(const std::wstring& pattern) { m_Sequence.pattern = pattern; }
std::wstring CSequenceLabelUI::GetPattern() const { return m_Sequence.pattern; }
void CSequenceLabelUI::SetCount(unsigned int count) { m_Sequence.count = count; }
unsigned int CSequenceLabelUI::GetCount() const { return m_Sequence.count; }
// Takes effect at the next Restart, or in DoInit if set before it.
void CSequenceLabelUI::SetSpan(int spanMs) { m_Sequence.spanMs = spanMs; }
int CSequenceLabelUI::GetSpan() const { return m_Sequence.spanMs; }

// Returns a new object that is not kept here, or null for an element name that belongs to neither
// control.
Control* CreateSequenceControl(const std::wstring& elementName) {
  if (elementName == L"SequenceButton") return new CSequenceButtonUI();
  if (elementName == L"SequenceLabel") return new CSequenceLabelUI();
  return nullptr;
}

}  // namespace zvui
