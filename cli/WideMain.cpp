// The Windows entry point of the tools: the command line arrives as wide
// text, whatever the ANSI code page can represent, and is handed on as it is.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "platform/WideText.h"

int wmain(int argc, wchar_t** argv) {
  // Names go to the console in UTF-8, so that it shows every character.
  SetConsoleOutputCP(CP_UTF8);
  // A video written to standard output must not gain a CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);

  std::vector<std::wstring> wide(argv, argv + argc);
  std::vector<std::string> utf8;
  utf8.reserve(wide.size());
  for (const std::wstring& argument : wide) utf8.push_back(kestrio::platform::utf8FromWide(argument));
  std::vector<char*> pointers;
  for (std::string& argument : utf8) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  kestrio::cli::rememberWideArguments(std::move(wide));
  return kestrio::cli::runToolMain(argc, pointers.data());
}
