/*
 * Turns layout XML into a control tree and window settings. LoadMarkup parses the text, copies the
 * Window attributes to the manager, then walks the child elements once in document order: fonts go
 * to the manager, defaults collect in a local map, and the first other element that yields a
 * control becomes the root. BuildNode builds that element recursively, trying the built-in names
 * before the caller's factory. Because there is a single pass, a Default takes effect only if it
 * stands before the root element.
 */
#include "toolkit/markup/markup_loader.h"

#include <map>
#include <pugixml.hpp>

#include "toolkit/core/attributes.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "base/text.h"

namespace zvui {

namespace {

std::wstring W(const char* utf8) { return Utils::Utf8ToWide(utf8 ? utf8 : ""); }

using Defaults = std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>>;

// Expects a name already in lower case.
bool IsItemElement(const std::wstring& lower) {
  return lower == L"listlabelelement" || lower == L"listelement" || lower == L"item";
}

std::unique_ptr<Control> BuildNode(const pugi::xml_node& node, const ControlFactory& factory, const Defaults& defaults) {
  const std::wstring name = W(node.name());
  std::unique_ptr<Control> control = CreateBuiltinControl(name);
  // Ownership of the factory's raw pointer is taken at once. The factory sees the name in its
  // original case, unlike the built-in lookup.
  if (!control && factory) control.reset(factory(name));
  if (!control) return nullptr;

  // Defaults go by element name, not by control class: a Default for "Label" does not reach a
  // "Text" element, though both create a LabelControl.
  auto def = defaults.find(ToLowerAscii(name));
  if (def != defaults.end()) {
    for (const auto& [k, v] : def->second) control->SetAttribute(k, v);
  }
  for (const pugi::xml_attribute& a : node.attributes()) control->SetAttribute(W(a.name()), W(a.value()));

  auto* combo = static_cast<ComboControl*>(control->GetInterface(L"Combo"));
  auto* container = static_cast<Container*>(control->GetInterface(L"Container"));
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::wstring childName = ToLowerAscii(W(child.name()));
    // Items become plain texts of the combo, and only their text attribute is read. This test
    // stands before the container test so that an item is never built as a control.
    if (combo && IsItemElement(childName)) {
      combo->AddItem(W(child.attribute("text").value()));
      continue;
    }
    // Child elements of a control that is no container are dropped.
    if (!container) continue;
    if (auto built = BuildNode(child, factory, defaults)) container->Add(std::move(built));
  }
  return control;
}

}  // namespace

std::unique_ptr<Control> CreateBuiltinControl(const std::wstring& elementName) {
  const std::wstring n = ToLowerAscii(elementName);
  if (n == L"control") return std::make_unique<Control>();
  if (n == L"container") return std::make_unique<Container>();
  if (n == L"verticallayout") return std::make_unique<VerticalLayout>();
  if (n == L"horizontallayout") return std::make_unique<HorizontalLayout>();
  if (n == L"tablayout") return std::make_unique<TabLayout>();
  if (n == L"label" || n == L"text") return std::make_unique<LabelControl>();
  if (n == L"button") return std::make_unique<ButtonControl>();
  if (n == L"checkbox" || n == L"option") return std::make_unique<CheckBox>();
  if (n == L"edit") return std::make_unique<EditControl>();
  if (n == L"progress") return std::make_unique<ProgressControl>();
  if (n == L"combo") return std::make_unique<ComboControl>();
  return nullptr;
}

std::unique_ptr<Control> LoadMarkup(const std::string& xml, ControlManager& manager, const ControlFactory& factory,
                                    std::wstring* error) {
  pugi::xml_document doc;
  // The encoding is given outright, so pugixml does not guess it from the bytes.
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    if (error) *error = L"layout is not well-formed XML: " + W(parsed.description());
    return nullptr;
  }
  pugi::xml_node window = doc.document_element();
  if (ToLowerAscii(W(window.name())) != L"window") {
    if (error) *error = L"layout root is not a Window element";
    return nullptr;
  }

  // The manager is changed directly from here on; a layout that fails later for want of a root has
  // already applied its window settings and fonts.
  WindowInfo& info = manager.Window();
  for (const pugi::xml_attribute& a : window.attributes()) {
    const std::wstring name = W(a.name());
    const std::wstring value = W(a.value());
    const std::wstring lower = ToLowerAscii(name);
    if (lower == L"size") info.size = ParseSize(value);
    else if (lower == L"caption") info.caption = ParseRect(value);
    else if (lower == L"roundcorner") info.roundCorner = ParseSize(value);
    else if (lower == L"sizebox") info.sizeBox = ParseRect(value);
    else if (lower == L"mininfo") info.minInfo = ParseSize(value);
    else if (lower == L"maxinfo") info.maxInfo = ParseSize(value);
    else manager.SetCustomAttribute(name, value);
  }

  Defaults defaults;
  std::unique_ptr<Control> root;
  for (const pugi::xml_node& child : window.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::wstring lower = ToLowerAscii(W(child.name()));
    if (lower == L"font") {
      FontInfo font;
      // A Font without an id becomes font 0, and one without a size gets 12.
      font.id = child.attribute("id").as_int(0);
      font.name = W(child.attribute("name").value());
      if (font.name.empty()) font.name = L"微软雅黑";
      font.size = child.attribute("size").as_int(12);
      font.bold = ParseBool(W(child.attribute("bold").value()));
      font.underline = ParseBool(W(child.attribute("underline").value()));
      font.italic = ParseBool(W(child.attribute("italic").value()));
      manager.AddFont(font, ParseBool(W(child.attribute("default").value())));
    } else if (lower == L"default") {
      // Several Default elements for one name add up in document order, so for a repeated
      // attribute the later value is set last.
      auto& list = defaults[ToLowerAscii(W(child.attribute("name").value()))];
      for (auto& pair : ParseAttributeList(W(child.attribute("value").value()))) list.push_back(std::move(pair));
    } else if (!root) {
      // An element that yields no control leaves root null, so the next one gets its turn; once a
      // root exists, further elements are ignored.
      root = BuildNode(child, factory, defaults);
    }
  }
  if (!root && error) *error = L"layout has no root control";
  return root;
}

}  // namespace zvui
