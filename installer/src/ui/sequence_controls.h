// The two animated controls of the skin: a button ("SequenceButton") and a label
// ("SequenceLabel") that swap their background image through a numbered series of
// archive images on control timer kSequenceTimerId. They plug into the toolkit as
// ordinary controls; the main window's control factory creates them. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "toolkit/core/controls.h"
#include "ui/sequence_frame.h"

namespace zvui {

// Decoded frames of a sequence playing in a visible control: the one shown and
// kSequenceFramesAhead after it; the others stay undecoded (their PNG bytes in the skin).
// A hidden control keeps none. Frame times (decode ahead plus draw) go to the log when
// the control goes.
constexpr unsigned kSequenceFramesAhead = 2;

class SequencePlayer {
 public:
  ~SequencePlayer();
  // After a step that showed `shown`: decodes what comes next, releases what is behind.
  void AfterShow(Control& control, const SequenceFrame& frame, const std::wstring& shown);
  // Releases every frame this player decoded.
  void ReleaseAll(Control& control);
  // Around the control's background paint, to time the frame.
  void BeginDraw();
  void EndDraw();

  const std::vector<std::wstring>& Decoded() const { return m_Ring; }
  const FrameTimes& Times() const { return m_Times; }
  void SetName(const std::wstring& name) { m_Name = name; }

 private:
  std::vector<std::wstring> m_Ring;  // image attributes of the frames decoded, shown first
  FrameTimes m_Times;
  double m_PendingMs = 0;  // decode time of the frame about to be drawn
  bool m_Pending = false;
  int64_t m_DrawStart = 0;
  std::wstring m_Name;
};

class CSequenceButtonUI : public ButtonControl {
 public:
  CSequenceButtonUI();
  std::wstring GetClass() const override { return L"SequenceButton"; }
  void* GetInterface(const std::wstring& name) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void DoInit() override;
  void DoEvent(Event& event) override;

  virtual void SetPattern(const std::wstring& pattern);
  virtual std::wstring GetPattern() const;
  virtual void SetCount(unsigned int count);
  virtual unsigned int GetCount() const;
  virtual void SetSpan(int spanMs);
  virtual int GetSpan() const;

  const SequenceFrame& Sequence() const { return m_Sequence; }
  const SequencePlayer& Player() const { return m_Player; }
  void PaintBkImage(Canvas& canvas) override;

 private:
  SequenceFrame m_Sequence;
  SequencePlayer m_Player;
};

class CSequenceLabelUI : public LabelControl {
 public:
  CSequenceLabelUI();
  std::wstring GetClass() const override { return L"SequenceLabel"; }
  void* GetInterface(const std::wstring& name) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void DoInit() override;
  void DoEvent(Event& event) override;

  virtual void SetPattern(const std::wstring& pattern);
  virtual std::wstring GetPattern() const;
  virtual void SetCount(unsigned int count);
  virtual unsigned int GetCount() const;
  virtual void SetSpan(int spanMs);
  virtual int GetSpan() const;

  // From frame 0 again with the timer (re)started at the span; the direction and the
  // flags keep their values. The owner stops the animation with KillTimer(kSequenceTimerId).
  void Restart();

  const SequenceFrame& Sequence() const { return m_Sequence; }
  const SequencePlayer& Player() const { return m_Player; }
  void PaintBkImage(Canvas& canvas) override;

 private:
  SequenceFrame m_Sequence;
  SequencePlayer m_Player;
};

// Control factory for the layouts' own elements: "SequenceButton" and "SequenceLabel"
// (each with its class defaults); null for any other name.
Control* CreateSequenceControl(const std::wstring& elementName);

}  // namespace zvui
