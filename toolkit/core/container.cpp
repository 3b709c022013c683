#include "toolkit/core/container.h"

#include <algorithm>

#include "toolkit/core/attributes.h"
#include "toolkit/core/manager.h"

namespace zvui {

Container::Container() = default;

Container::~Container() {
  // Children go first so that each can still reach the manager while it is reaped.
  m_Items.clear();
}

// The result is a bare void pointer, so the caller must cast it to exactly the class it asked for.
// Names not known here go on to the base class.
void* Container::GetInterface(const std::wstring& name) {
  if (name == L"Container") return this;
  return Control::GetInterface(name);
}

void Container::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  int v = 0;
  if (name == L"inset") {
    SetInset(ParseRect(value));
  } else if (name == L"childpadding") {
    // Text without a number leaves the current padding unchanged.
    if (ParseInt(value, &v)) SetChildPadding(ClampCoordinate(v));
  } else {
    Control::SetAttribute(rawName, value);
  }
}

Control* Container::Add(std::unique_ptr<Control> control) { return AddAt(std::move(control), GetCount()); }

// An index out of range appends instead of failing, and a null control is refused. The returned
// pointer is not owning: it dies with the item in Remove, RemoveAll or the destructor.
Control* Container::AddAt(std::unique_ptr<Control> control, int index) {
  if (!control) return nullptr;
  if (index < 0 || index > GetCount()) index = GetCount();
  Control* raw = control.get();
  raw->SetManager(m_Manager, this);
  m_Items.insert(m_Items.begin() + index, std::move(control));
  NeedUpdate();
  return raw;
}

// Looks at direct children only and destroys the one it finds, so the caller's pointer is dangling
// after a true result.
bool Container::Remove(Control* control) {
  for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
    if (it->get() == control) {
      m_Items.erase(it);
      NeedUpdate();
      return true;
    }
  }
  return false;
}

void Container::RemoveAll() {
  m_Items.clear();
  NeedUpdate();
}

Control* Container::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_Items[index].get();
}

int Container::GetItemIndex(const Control* control) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_Items[i].get() == control) return i;
  }
  return -1;
}

void Container::SetInset(const Rect& inset) {
  m_Inset = inset;
  NeedUpdate();
}

void Container::SetChildPadding(int padding) {
  m_ChildPadding = padding;
  NeedUpdate();
}

// Passes the manager down the whole subtree, so a branch built before it was attached gets its
// manager when it is added.
void Container::SetManager(ControlManager* manager, Control* parent) {
  Control::SetManager(manager, parent);
  for (auto& item : m_Items) item->SetManager(manager, this);
}

Control* Container::FindControlAt(Point pt) {
  if (!m_Visible || !m_Pos.Contains(pt)) return nullptr;
  // Goes backwards because later items are painted on top. When no child is hit, the container
  // itself is the result.
  for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it) {
    if (Control* hit = (*it)->FindControlAt(pt)) return hit;
  }
  return this;
}

// Searches depth first, starting with the container itself, so the first match in document order
// wins if names repeat.
Control* Container::FindControlByName(const std::wstring& name) {
  if (m_Name == name) return this;
  for (auto& item : m_Items) {
    if (Control* found = item->FindControlByName(name)) return found;
  }
  return nullptr;
}

void Container::ForEach(const std::function<void(Control*)>& fn) {
  fn(this);
  for (auto& item : m_Items) item->ForEach(fn);
}

void Container::SetPos(const Rect& rect) {
  Control::SetPos(rect);
  // A plain container stacks its items on top of each other, each filling the inset.
  Rect inner = m_Pos.Deflate(m_Inset);
  for (auto& item : m_Items) {
    // Hidden items keep their old rectangle, so showing one calls for a new layout.
    if (!item->IsVisible()) continue;
    item->SetPos(inner.Deflate(item->GetPadding()));
  }
}

void Container::DoPaint(Canvas& canvas, const Rect& paintRect) {
  // Children receive this reduced rectangle, so each level only paints what is visible in all its
  // ancestors. The early return comes before PushClip, which keeps pushes and pops paired.
  Rect clip = paintRect.Intersect(m_Pos);
  if (clip.IsEmpty()) return;
  Control::DoPaint(canvas, paintRect);
  canvas.PushClip(m_Pos);
  for (auto& item : m_Items) {
    if (!item->IsVisible()) continue;
    if (clip.Intersect(item->GetPos()).IsEmpty()) continue;
    item->DoPaint(canvas, clip);
  }
  canvas.PopClip();
}

void Container::SetVisible(bool visible) { Control::SetVisible(visible); }

namespace {

// When lo is greater than hi, lo wins: a minimum size beats a smaller maximum.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// One axis of the box layouts: "main" is the stacking direction.
struct Axis {
  bool vertical;
  int Fixed(Size s) const { return vertical ? s.cy : s.cx; }
  int Cross(Size s) const { return vertical ? s.cx : s.cy; }
  int MinMain(const Control& c) const { return vertical ? c.GetMinHeight() : c.GetMinWidth(); }
  int MaxMain(const Control& c) const { return vertical ? c.GetMaxHeight() : c.GetMaxWidth(); }
  int MinCross(const Control& c) const { return vertical ? c.GetMinWidth() : c.GetMinHeight(); }
  int MaxCross(const Control& c) const { return vertical ? c.GetMaxWidth() : c.GetMaxHeight(); }
  int PadBefore(const Rect& p) const { return vertical ? p.top : p.left; }
  int PadAfter(const Rect& p) const { return vertical ? p.bottom : p.right; }
  int CrossBefore(const Rect& p) const { return vertical ? p.left : p.top; }
  int CrossAfter(const Rect& p) const { return vertical ? p.right : p.bottom; }
};

// Works in two passes: the first adds up fixed sizes, paddings and gaps, the second hands out the
// rest and positions the items. With 101 units, a gap of 5, one item fixed at 20 and two flexible
// ones, 71 remain and the share is 35. The items then cover 0 to 20, 25 to 60 and 65 to 101.
void LayoutBox(const std::vector<std::unique_ptr<Control>>& items, const Rect& inner, int childPadding,
               const Axis& axis) {
  const int mainStart = axis.vertical ? inner.top : inner.left;
  const int mainLen = axis.vertical ? inner.Height() : inner.Width();
  const int crossStart = axis.vertical ? inner.left : inner.top;
  const int crossLen = axis.vertical ? inner.Width() : inner.Height();
  const Size available{inner.Width(), inner.Height()};

  std::vector<Control*> visible;
  std::vector<Size> sizes;
  // Sums over the items in 64 bits: each term is held to kMaxCoordinate, their count
  // is not.
  long long fixedTotal = 0;
  int flexible = 0;
  for (auto& item : items) {
    if (!item->IsVisible()) continue;
    Size sz = item->EstimateSize(available);
    int main = axis.Fixed(sz);
    // A main size of 0 marks an item as flexible. The second pass repeats this test on the stored,
    // unclamped size, so both passes must agree on it.
    if (main == 0) {
      ++flexible;
    } else {
      main = Clamp(main, axis.MinMain(*item), axis.MaxMain(*item));
      fixedTotal += main;
    }
    const Rect& p = item->GetPadding();
    fixedTotal += axis.PadBefore(p) + axis.PadAfter(p);
    // Gaps are counted between visible items only, so a hidden item leaves no double gap.
    if (!visible.empty()) fixedTotal += childPadding;
    visible.push_back(item.get());
    sizes.push_back(sz);
  }

  // If the fixed parts already exceed the layout, nothing remains and flexible items fall back to
  // their minimum.
  int remaining = static_cast<int>(std::max(0LL, mainLen - fixedTotal));
  const int share = flexible ? remaining / flexible : 0;
  int flexLeft = flexible;
  long long pos = mainStart;
  for (size_t i = 0; i < visible.size(); ++i) {
    Control* c = visible[i];
    const Rect& p = c->GetPadding();
    int main = axis.Fixed(sizes[i]);
    if (main == 0) {
      // The last flexible item takes what integer division left over, so the items
      // fill the layout exactly.
      main = --flexLeft == 0 ? remaining : share;
      main = Clamp(main, axis.MinMain(*c), axis.MaxMain(*c));
      // What a limit takes or frees is settled by the last flexible item, not spread over the
      // others. With 90 left for three items and a maximum of 10 on the first, they get 10, 30 and
      // 50.
      remaining -= main;
    } else {
      main = Clamp(main, axis.MinMain(*c), axis.MaxMain(*c));
    }
    pos += axis.PadBefore(p);
    int cross = axis.Cross(sizes[i]);
    // No fixed cross size means filling the layout between the paddings: 200 across with paddings
    // of 10 and 15 gives 175.
    if (cross == 0) cross = crossLen - axis.CrossBefore(p) - axis.CrossAfter(p);
    cross = Clamp(cross, axis.MinCross(*c), axis.MaxCross(*c));
    // Paddings wider than the layout would otherwise produce an inverted rectangle.
    if (cross < 0) cross = 0;
    const int crossPos = crossStart + axis.CrossBefore(p);
    // The running position is kept in 64 bits and each edge is clamped on its own, so many large
    // items cannot overflow an int.
    const int from = ClampCoordinate(pos), to = ClampCoordinate(pos + main);
    Rect r = axis.vertical ? Rect(crossPos, from, crossPos + cross, to)
                           : Rect(from, crossPos, to, crossPos + cross);
    c->SetPos(r);
    pos += main + axis.PadAfter(p) + childPadding;
  }
}

}  // namespace

void* VerticalLayout::GetInterface(const std::wstring& name) {
  if (name == L"VerticalLayout") return this;
  return Container::GetInterface(name);
}

void VerticalLayout::SetPos(const Rect& rect) {
  // Calls Control::SetPos rather than Container::SetPos, which would first give each child the
  // stacked position and lay out its subtree twice.
  Control::SetPos(rect);
  LayoutBox(m_Items, m_Pos.Deflate(m_Inset), m_ChildPadding, Axis{true});
}

void* HorizontalLayout::GetInterface(const std::wstring& name) {
  if (name == L"HorizontalLayout") return this;
  return Container::GetInterface(name);
}

void HorizontalLayout::SetPos(const Rect& rect) {
  Control::SetPos(rect);
  LayoutBox(m_Items, m_Pos.Deflate(m_Inset), m_ChildPadding, Axis{false});
}

void* TabLayout::GetInterface(const std::wstring& name) {
  if (name == L"TabLayout") return this;
  return Container::GetInterface(name);
}

void TabLayout::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  int v = 0;
  if (ToLowerAscii(rawName) == L"selectedid") {
    // Only remembered here; DoInit checks it against the number of pages.
    if (ParseInt(value, &v)) m_InitialSel = v;
  } else {
    Container::SetAttribute(rawName, value);
  }
}

// An initial page out of range falls back to the first one: 5 with three pages selects 0. Without
// pages the selection is -1. No notification is sent from here.
void TabLayout::DoInit() {
  int sel = (m_InitialSel >= 0 && m_InitialSel < GetCount()) ? m_InitialSel : (GetCount() ? 0 : -1);
  m_CurSel = sel;
  for (int i = 0; i < GetCount(); ++i) m_Items[i]->SetVisible(i == sel);
}

bool TabLayout::SelectItem(int index, bool notify) {
  if (index < 0 || index >= GetCount() || index == m_CurSel) return false;
  const int old = m_CurSel;
  m_CurSel = index;
  const bool hadFocus = m_Manager && m_Manager->GetFocus();
  for (int i = 0; i < GetCount(); ++i) m_Items[i]->SetVisible(i == index);
  NeedUpdate();
  Invalidate();
  if (m_Manager) m_Manager->OnPageShown(m_Items[index].get(), hadFocus);
  if (notify && m_Manager) m_Manager->SendNotify(this, L"tabselect", static_cast<uintptr_t>(index), old);
  return true;
}

// A control that is not a direct child has index -1, which the other overload rejects with false.
bool TabLayout::SelectItem(Control* page, bool notify) { return SelectItem(GetItemIndex(page), notify); }

void TabLayout::SetPos(const Rect& rect) {
  Control::SetPos(rect);
  Rect inner = m_Pos.Deflate(m_Inset);
  for (auto& item : m_Items) {
    if (!item->IsVisible()) continue;
    Size sz = item->EstimateSize(Size{inner.Width(), inner.Height()});
    Rect r = inner.Deflate(item->GetPadding());
    // A fixed size can only shrink the page: in 300 units a width of 200 is kept, while 400 is
    // held to 300.
    if (sz.cx > 0 && sz.cx < r.Width()) r.right = r.left + sz.cx;
    if (sz.cy > 0 && sz.cy < r.Height()) r.bottom = r.top + sz.cy;
    item->SetPos(r);
  }
}

}  // namespace zvui
