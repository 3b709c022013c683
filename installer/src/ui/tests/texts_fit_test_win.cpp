// Every page and dialog in each language, on the test display: each text a control
// shows fits the control's text rectangle, measured with the toolkit's text measure in
// the control's font (GDI), and a picture of each is kept for a person to look at. The
// program runs it in the test prefix (code page 1252) and again in code page 936.
// Also the language the window starts in when the command line names none.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FALLBACK
#include <stb_image_write.h>

#include "app/language.h"
#include "app/settings.h"
#include "base/text.h"
#include "install/registry.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/toolkit_win.h"
#include "ui/main_wnd.h"
#include "ui/message_box.h"
#include "ui/program_texts.h"
#include "ui/progress.h"
#include "ui_environment_win.h"

namespace {

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (GetTickCount() - start < ms) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (zvui::SkinWindow::TranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The window's client area as a PNG file in the build tree's screens/texts folder.
void SavePicture(HWND wnd, const std::string& name) {
  RECT client{};
  GetClientRect(wnd, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(wnd);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  const auto* bgra = static_cast<const unsigned char*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgb[i * 3] = bgra[i * 4 + 2];
    rgb[i * 3 + 1] = bgra[i * 4 + 1];
    rgb[i * 3 + 2] = bgra[i * 4];
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(wnd, screen);
  std::wstring folder = Utils::Utf8ToWide(ZV_SHOT_DIR);
  for (wchar_t& ch : folder) ch = ch == L'/' ? L'\\' : ch;
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\" + Utils::Utf8ToWide(name) + L".png";
  std::vector<unsigned char> png;
  stbi_write_png_to_func([](void* out, void* data, int size) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(out);
    bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  }, &png, width, height, 3, rgb.data(), width * 3);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  DWORD written = 0;
  WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr);
  CloseHandle(file);
}

// Every control of the window that shows a text: its text fits its text rectangle (one
// line: the width; several lines: the height of the wrapped text). Returns how many
// texts were measured.
int ExpectTextsFit(zvui::SkinWindow& window, const std::string& where) {
  int measured = 0;
  zvui::ControlManager& manager = window.GetManager();
  manager.GetRoot()->ForEach([&](zvui::Control* c) {
    auto* label = static_cast<zvui::LabelControl*>(c->GetInterface(L"Label"));
    if (!label || !c->IsVisibleInTree() || c->GetText().empty() || c->GetInterface(L"Edit")) return;
    const zvui::Rect box = c->GetPos().Deflate(label->GetTextPadding());
    const bool multiline = (label->GetTextStyle() & zvui::kTextWordBreak) != 0;
    const zvui::Size extent =
        manager.MeasureText(c->GetText(), label->GetFont(), label->GetTextStyle(), multiline ? box.Width() : 0);
    ++measured;
    const std::string what = where + " " + Utils::WideToUtf8(c->GetName()) + " \"" + Utils::WideToUtf8(c->GetText()) +
                             "\": text " + std::to_string(extent.cx) + "x" + std::to_string(extent.cy) + " in " +
                             std::to_string(box.Width()) + "x" + std::to_string(box.Height());
    EXPECT_LE(extent.cx, box.Width()) << what;
    if (multiline) {
      EXPECT_LE(extent.cy, box.Height()) << what;
    }
  });
  return measured;
}

class TextsFit : public testing::Test {
 protected:
  void SetUp() override { SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey); }
  void TearDown() override {
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    Settings().m_LanguageGiven = false;
    Settings().m_Language = 0;
  }
  static std::string Tag(int language) { return Utils::WideToUtf8(LanguageTagAt(language)); }
  static std::string Shot(const std::string& window, int language) {
    return Env("ZV_SHOT_PREFIX") + "-" + Tag(language) + "-" + window;
  }
};

class PageWindow : public CMainWnd {
 public:
  void Select(int page) {
    static_cast<zvui::TabLayout*>(FindControl(L"mainTabLt")->GetInterface(L"TabLayout"))->SelectItem(page, true);
  }
};

TEST_F(TextsFit, EveryPageInEveryLanguage) {
  for (int language = 0; language < kLanguageCount; ++language) {
    SCOPED_TRACE(Tag(language));
    Settings().m_LanguageGiven = true;
    Settings().m_Language = language;
    PageWindow window;
    ASSERT_NE(window.Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
    window.ShowWindow(true);
    // Fitting to a text never turns a control of fixed width into a flexible one (width
    // 0), also when its label is in its images and it has no text.
    for (const wchar_t* name : {L"backBtn", L"customeBtn", L"chDirBtn", L"tipLbl", L"treatyCb", L"createDSCb",
                                L"createQSCb", L"lbInstallPath", L"lbOptions"})
      EXPECT_GT(window.FindControl(name)->GetFixedWidth(), 0) << Utils::WideToUtf8(name);
    for (int page = 0; page < 4; ++page) {
      window.Select(page);
      // The hints that show only now and then are looked at too.
      if (page == 0) window.FindControl(L"tipLbl")->SetVisible(true);
      if (page == 2) {
        window.FindControl(L"installingTipLbl")->SetVisible(true);
        // The longer of the two progress texts, at its widest number.
        window.FindControl(L"progressLb")->SetText(ProgressText(ProgressFormat(L"", true, kLongDownloadMs + 1), 100));
      }
      PumpFor(300);
      const std::string where = "page " + std::to_string(page);
      EXPECT_GE(ExpectTextsFit(window, where), page == 1 ? 4 : 1) << where;
      SavePicture(window.GetHWND(), Shot("page" + std::to_string(page), language));
      if (page == 2) {
        window.FindControl(L"progressLb")->SetText(ProgressText(UsualProgressFormat(), 100));
        ExpectTextsFit(window, where + " usual text");
      }
    }
    DestroyWindow(window.GetHWND());
    PumpFor(50);

    // The dialogs, each with the texts the program gives it.
    const struct {
      const wchar_t* layout;
      std::vector<ProgramTextId> texts;
    } dialogs[] = {
        {L"ExitTipWnd.xml", {}},
        {L"InstalledPathTipWnd.xml", {}},
        {L"NetworkTipWnd.xml", {}},
        {L"MessageBox1Wnd.xml", {kTextRunning}},
        {L"MessageBox2Wnd.xml",
         {kTextInvalidPath, kTextLowDisk, kTextPoorNetwork, kTextPackageFailed, kTextInstallFailed}},
    };
    for (const auto& d : dialogs) {
      const std::string name = Utils::WideToUtf8(d.layout).substr(0, Utils::WideToUtf8(d.layout).size() - 4);
      std::vector<ProgramTextId> texts = d.texts;
      if (texts.empty()) texts.push_back(kTextTipCaption);  // the layout's own texts only
      for (size_t i = 0; i < texts.size(); ++i) {
        CMessageBoxWnd dialog(MakeFrameParams(d.layout));
        ASSERT_NE(dialog.Create(nullptr, kMessageBoxCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
        if (!d.texts.empty()) {
          dialog.TextLabel()->SetText(TextOf(texts[i]));
          dialog.CaptionLabel()->SetText(TextOf(kTextTipCaption));
        }
        dialog.ShowWindow(true);
        PumpFor(200);
        EXPECT_GT(ExpectTextsFit(dialog, name), 0) << name;
        if (i == 0) SavePicture(dialog.GetHWND(), Shot(name, language));
        DestroyWindow(dialog.GetHWND());
        PumpFor(30);
      }
    }
  }
}

// Without "-language=" the window takes the prefix's interface language: English in the
// test prefix, Simplified Chinese in the Chinese locale.
TEST_F(TextsFit, WithoutTheOptionTheSystemsLanguage) {
  const std::string expected = Env("ZV_EXPECT_UI_LANGUAGE");
  if (expected.empty()) GTEST_SKIP() << "ZV_EXPECT_UI_LANGUAGE names the prefix's language";
  Settings().m_LanguageGiven = false;
  PageWindow window;
  ASSERT_NE(window.Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
  PumpFor(50);
  const std::wstring agreed = window.FindControl(L"treatyCb")->GetText();
  EXPECT_EQ(Utils::WideToUtf8(agreed), expected == "en-US" ? "I agree to the " : "已同意");
  DestroyWindow(window.GetHWND());
  PumpFor(30);
}

}  // namespace
