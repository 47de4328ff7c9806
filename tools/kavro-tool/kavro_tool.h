#pragma once

// The whole program: subcommand, options and files from the command line; data on standard
// output, messages and progress on standard error. 0 when everything succeeded, 1 when some
// files failed, 2 for a usage error.
int runKavroTool(int argc, char** argv);

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitPartial = 1;
inline constexpr int kExitUsage = 2;
