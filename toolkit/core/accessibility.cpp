#include "toolkit/core/accessibility.h"

#include "toolkit/core/controls.h"
#include "toolkit/core/manager.h"
#include "toolkit/core/resources.h"

namespace zvui {

namespace {

bool RoleFromLayout(const std::wstring& name, AccRole* role) {
  static const struct {
    const wchar_t* name;
    AccRole role;
  } kRoles[] = {{L"pushbutton", AccRole::PushButton}, {L"checkbutton", AccRole::CheckButton},
                {L"link", AccRole::Link},             {L"text", AccRole::StaticText},
                {L"graphic", AccRole::Graphic}};
  for (const auto& r : kRoles) {
    if (name == r.name) {
      *role = r.role;
      return true;
    }
  }
  return false;
}

}  // namespace

bool DescribeForAccessibility(Control* control, AccItem* item) {
  if (!control || control->GetAccRole() == L"none") return false;
  AccItem out;
  out.control = control;
  auto* check = static_cast<CheckBox*>(control->GetInterface(L"CheckBox"));
  auto* progress = static_cast<ProgressControl*>(control->GetInterface(L"Progress"));
  const bool edit = control->GetInterface(L"Edit") != nullptr;
  if (!RoleFromLayout(control->GetAccRole(), &out.role)) {
    if (progress) out.role = AccRole::ProgressBar;
    else if (edit) out.role = AccRole::EditableText;
    else if (control->GetInterface(L"Combo")) out.role = AccRole::ComboBox;
    else if (check) out.role = AccRole::CheckButton;
    else if (control->GetInterface(L"Button")) out.role = AccRole::PushButton;
    else if (!control->GetInterface(L"Label")) return false;
    else if (!control->GetText().empty()) out.role = AccRole::StaticText;
    else if (!control->GetBkImage().empty()) out.role = AccRole::Graphic;
    else return false;  // an empty label lays out, it shows nothing
  }
  auto* combo = static_cast<ComboControl*>(control->GetInterface(L"Combo"));
  out.name = control->GetAccName();
  // A combo box's text is its value; its name is what the layout calls it.
  if (out.name.empty() && !edit && !progress && !combo) out.name = control->GetText();
  if (edit || combo) {
    out.value = control->GetText();
  } else if (progress) {
    const int range = progress->GetMaxValue() - progress->GetMinValue();
    const long long done = progress->GetValue() - progress->GetMinValue();
    out.value = std::to_wstring(range > 0 ? done * 100 / range : 0) + L"%";
  }
  ControlManager* manager = control->GetManager();
  if (ControlManager::IsFocusable(control)) out.state |= kAccFocusable;
  if (manager && manager->GetFocus() == control) out.state |= kAccFocused;
  if (check && check->IsSelected() && out.role == AccRole::CheckButton) out.state |= kAccChecked;
  if (!control->IsEnabled()) out.state |= kAccUnavailable;
  if (!control->IsVisibleInTree()) out.state |= kAccInvisible;
  if (combo && out.role == AccRole::ComboBox) out.state |= combo->IsDropped() ? kAccExpanded : kAccCollapsed;
  switch (out.role) {
    case AccRole::PushButton:
      out.action = UiText(kAccTextPress, L"按下");
      break;
    case AccRole::CheckButton:
      out.action = (out.state & kAccChecked) ? UiText(kAccTextUncheck, L"取消选中") : UiText(kAccTextCheck, L"选中");
      break;
    case AccRole::Link:
      out.action = UiText(kAccTextOpen, L"打开");
      break;
    case AccRole::EditableText:
      out.action = UiText(kAccTextEdit, L"编辑");
      break;
    case AccRole::ComboBox:
      out.action = combo && combo->IsDropped() ? L"关闭" : L"打开";
      break;
    default:
      break;
  }
  if (!control->GetInterface(L"Button") && !edit && !combo) out.action.clear();
  out.rect = control->GetPos();
  *item = std::move(out);
  return true;
}

std::vector<AccItem> AccessibleItems(const ControlManager& manager) {
  std::vector<AccItem> items;
  if (!manager.GetRoot()) return items;
  manager.GetRoot()->ForEach([&items](Control* c) {
    AccItem item;
    if (c->IsVisibleInTree() && DescribeForAccessibility(c, &item)) items.push_back(std::move(item));
  });
  Control* popup = manager.GetPopup();
  auto* combo = popup ? static_cast<ComboControl*>(popup->GetInterface(L"Combo")) : nullptr;
  if (!combo || !combo->IsDropped() || !combo->IsVisibleInTree()) return items;
  for (int i = 0; i < combo->GetCount(); ++i) {
    AccItem entry;
    entry.control = combo;
    entry.listItem = i;
    entry.role = AccRole::ListItem;
    entry.name = combo->GetItemText(i);
    entry.action = L"选择";
    entry.rect = combo->ItemRect(i);
    entry.state = kAccSelectable | kAccFocusable;
    if (entry.rect.IsEmpty()) entry.state |= kAccInvisible;  // scrolled out of the list
    if (i == combo->GetHotItem()) {
      entry.state |= kAccSelected;
      if (combo->IsFocused()) entry.state |= kAccFocused;
    }
    items.push_back(std::move(entry));
  }
  return items;
}

int AccessibleChildId(const ControlManager& manager, const Control* control, int listItem) {
  if (!control) return 0;
  const std::vector<AccItem> items = AccessibleItems(manager);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].control == control && items[i].listItem == listItem) return static_cast<int>(i) + 1;
  }
  return 0;
}

int AccessibleFocusId(const ControlManager& manager) {
  Control* focus = manager.GetFocus();
  auto* combo = focus ? static_cast<ComboControl*>(focus->GetInterface(L"Combo")) : nullptr;
  if (combo && combo->IsDropped() && combo->GetHotItem() >= 0) {
    if (const int id = AccessibleChildId(manager, combo, combo->GetHotItem())) return id;
  }
  return AccessibleChildId(manager, focus);
}

bool DoDefaultAccessibleAction(Control* control) {
  if (!control || !control->IsEnabled() || !control->IsVisibleInTree()) return false;
  if (auto* button = static_cast<ButtonControl*>(control->GetInterface(L"Button"))) return button->Activate();
  if (control->GetInterface(L"Edit")) {
    control->SetFocus();
    return true;
  }
  if (auto* combo = static_cast<ComboControl*>(control->GetInterface(L"Combo"))) {
    if (combo->GetCount() == 0) return false;
    combo->ShowDropDown(!combo->IsDropped());
    return true;
  }
  return false;
}

bool DoDefaultAccessibleAction(const AccItem& item) {
  if (item.listItem < 0) return DoDefaultAccessibleAction(item.control);
  auto* combo = item.control ? static_cast<ComboControl*>(item.control->GetInterface(L"Combo")) : nullptr;
  if (!combo || !combo->IsDropped() || !combo->IsEnabled()) return false;
  combo->ShowDropDown(false);
  return combo->SelectItem(item.listItem, true);
}

}  // namespace zvui
