// The two animated controls of the skin: a button ("SequenceButton") and a label
// ("SequenceLabel") that swap their background image through a numbered series of
// archive images on control timer kSequenceTimerId. They plug into the toolkit as
// ordinary controls; the main window's control factory creates them. UI thread only.
#pragma once

#include <string>

#include "toolkit/core/controls.h"
#include "ui/sequence_frame.h"

namespace zvui {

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

 private:
  SequenceFrame m_Sequence;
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

 private:
  SequenceFrame m_Sequence;
};

// Control factory for the layouts' own elements: "SequenceButton" and "SequenceLabel"
// (each with its class defaults); null for any other name.
Control* CreateSequenceControl(const std::wstring& elementName);

}  // namespace zvui
