// The entry point of the tools where arguments arrive as bytes already.
#include "cli/ToolMain.h"

int main(int argc, char** argv) { return kestrio::cli::runToolMain(argc, argv); }
