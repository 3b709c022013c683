/*
 * Maps each text id to its built-in wording by a linear search of one table, and passes that
 * wording along as the fallback when a text is looked up.
 */
#include "ui/program_texts.h"

#include "toolkit/core/resources.h"

// The two progress formats must keep exactly one integer conversion, or ProgressText returns an
// empty string.
const ProgramText kProgramTexts[] = {
    {kTextProductName, L"ZelvanPDF编辑器"},
    {kTextLowDisk, L"磁盘空间不足，请选择其他安装路径"},
    {kTextProgressFormat, L"正在安装中:%d%%，请稍候..."},
    {kTextLongProgressFormat, L"正在安装中:%d%%，请耐心等待..."},
    {kTextTipCaption, L"温馨提示"},
    {kTextRunning, L"安装程序检测到ZelvanPDF编辑器\r\n正在运行，请退出程序后再安装"},
    {kTextPoorNetwork, L"当前网络环境较差，请在网络通畅时进行安装"},
    {kTextInvalidPath, L"无效路径"},
    {kTextChooseFolder, L"选择一个文件夹"},
    {kTextPackageMessageCaption, L"消息"},
    {kTextPackageFailed, L"安装包安装失败"},
    {kTextInstallFailed, L"安装失败"},
};
const size_t kProgramTextCount = sizeof kProgramTexts / sizeof kProgramTexts[0];

std::wstring BuiltInText(ProgramTextId id) {
  for (const ProgramText& text : kProgramTexts) {
    if (text.id == id) return text.builtIn;
  }
  return std::wstring();
}

std::wstring TextOf(ProgramTextId id) { return zvui::UiText(id, BuiltInText(id)); }
