// Containers of the layout dialect and their layout arithmetic.
//
// A vertical (horizontal) layout gives each visible child its fixed height (width),
// clamped to its minimum and maximum, and shares what remains of its inset rectangle
// equally among the children without one ("flexible"). A child's padding is an outer
// margin: its left/right (top/bottom) parts take room along the layout's axis and the
// other two shrink the child across it. Across the axis a child fills the layout unless
// it has a fixed size there, in which case it keeps it, starting at the near edge.
// A tab layout shows only its selected child, sized to the whole inset rectangle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/control.h"

namespace zvui {

class Container : public Control {
 public:
  Container();
  ~Container() override;

  std::wstring GetClass() const override { return L"Container"; }
  void* GetInterface(const std::wstring& name) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // Takes ownership. Returns the added control.
  Control* Add(std::unique_ptr<Control> control);
  Control* AddAt(std::unique_ptr<Control> control, int index);
  bool Remove(Control* control);
  void RemoveAll();
  int GetCount() const { return static_cast<int>(m_Items.size()); }
  Control* GetItemAt(int index) const;
  int GetItemIndex(const Control* control) const;

  // Inner padding (left, top, right, bottom) between the container's edge and its items.
  const Rect& GetInset() const { return m_Inset; }
  void SetInset(const Rect& inset);
  // Extra room between consecutive items along the layout axis.
  int GetChildPadding() const { return m_ChildPadding; }
  void SetChildPadding(int padding);

  void SetManager(ControlManager* manager, Control* parent) override;
  Control* FindControlAt(Point pt) override;
  Control* FindControlByName(const std::wstring& name) override;
  void ForEach(const std::function<void(Control*)>& fn) override;
  void SetPos(const Rect& rect) override;
  void DoPaint(Canvas& canvas, const Rect& paintRect) override;
  void SetVisible(bool visible) override;

 protected:
  std::vector<std::unique_ptr<Control>> m_Items;
  Rect m_Inset;
  int m_ChildPadding = 0;
};

class VerticalLayout : public Container {
 public:
  std::wstring GetClass() const override { return L"VerticalLayout"; }
  void* GetInterface(const std::wstring& name) override;
  void SetPos(const Rect& rect) override;
};

class HorizontalLayout : public Container {
 public:
  std::wstring GetClass() const override { return L"HorizontalLayout"; }
  void* GetInterface(const std::wstring& name) override;
  void SetPos(const Rect& rect) override;
};

class TabLayout : public Container {
 public:
  std::wstring GetClass() const override { return L"TabLayout"; }
  void* GetInterface(const std::wstring& name) override;
  // "selectedid": the page shown first.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void DoInit() override;

  int GetCurSel() const { return m_CurSel; }
  // Shows page index and hides the others. With notify, sends "tabselect"
  // (wParam = new index, lParam = old index). Selecting the current page again, or an
  // index out of range, does nothing and returns false.
  bool SelectItem(int index, bool notify = true);
  bool SelectItem(Control* page, bool notify = true);
  void SetPos(const Rect& rect) override;

 private:
  int m_CurSel = -1;
  int m_InitialSel = 0;
};

}  // namespace zvui
