// The console front end: the dialog's actions from a command line, for scripted set-ups.
#pragma once

#include "credentials_command.h"

#include <string>
#include <vector>

namespace quenby::config {

// Exit codes of the console front end.
enum ConsoleExit { kExitDone = 0, kExitUsage = 1, kExitFailed = 2 };

// Runs one command (arguments without the program name); what the dialog would show goes
// to out (successes, listings) and err (usage, errors) as lines. COM must be initialised.
int RunConsoleCommand(const std::vector<std::wstring>& args, std::wstring& out, std::wstring& err);
// The same, with the source of a password that a command asks for (the other has none).
int RunConsoleCommand(const std::vector<std::wstring>& args, std::wstring& out, std::wstring& err,
                      const PasswordSource& readPassword);

// The command line summary printed on a usage error.
std::wstring ConsoleUsage();

}  // namespace quenby::config
