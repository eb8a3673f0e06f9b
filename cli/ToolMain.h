#pragma once

namespace kestrio::cli {

// A tool's own main. Its arguments arrive in UTF-8 on every system: on Linux
// as the system hands them over, on Windows made from the wide command line
// (cli/WideMain.cpp), where ToolArguments.h finds the wide originals again.
int toolMain(int argc, char** argv);

}  // namespace kestrio::cli
