#include <windows.h>

#include "app/language.h"

unsigned UserUiLanguage() { return GetUserDefaultUILanguage(); }
