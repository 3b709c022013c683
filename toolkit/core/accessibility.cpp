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
  out.name = control->GetAccName();
  if (out.name.empty() && !edit && !progress) out.name = control->GetText();
  if (edit) {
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
    default:
      break;
  }
  if (!control->GetInterface(L"Button") && !edit) out.action.clear();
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
  return items;
}

int AccessibleChildId(const ControlManager& manager, const Control* control) {
  if (!control) return 0;
  const std::vector<AccItem> items = AccessibleItems(manager);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].control == control) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool DoDefaultAccessibleAction(Control* control) {
  if (!control || !control->IsEnabled() || !control->IsVisibleInTree()) return false;
  if (auto* button = static_cast<ButtonControl*>(control->GetInterface(L"Button"))) return button->Activate();
  if (control->GetInterface(L"Edit")) {
    control->SetFocus();
    return true;
  }
  return false;
}

}  // namespace zvui
