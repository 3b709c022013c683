// Builds a control tree from a layout: a Window root with Font entries and one root
// container. Element names are those of the dialect (Control, Label, Button, CheckBox,
// Edit, Progress, Combo, VerticalLayout, HorizontalLayout, TabLayout, Container); any
// other name goes to the factory, and an element it declines (null) is skipped with
// its children.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/core/control.h"
#include "toolkit/core/manager.h"

namespace zvui {

// Creates a control for an element name the toolkit does not know; returns a new
// object (the tree takes ownership) or null.
using ControlFactory = std::function<Control*(const std::wstring& elementName)>;

// A new control for a built-in element name, or null.
std::unique_ptr<Control> CreateBuiltinControl(const std::wstring& elementName);

// Parses the layout (UTF-8 XML), applies the Window element to the manager (size,
// caption, roundcorner, sizebox, mininfo, maxinfo, fonts; every other attribute as a
// custom attribute) and returns the root control, not yet attached. Null with a
// message in error when the text is not a layout.
std::unique_ptr<Control> LoadMarkup(const std::string& xml, ControlManager& manager,
                                    const ControlFactory& factory, std::wstring* error = nullptr);

}  // namespace zvui
