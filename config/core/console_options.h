// The console front end's command line: the command, its options and its GUID arguments.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quenby::config {

struct Options {
    std::wstring command;
    std::map<std::wstring, std::wstring>
        values;  // --class, --interface, --url, --namespace, --user
    bool remote = false;
    bool served = false;
    bool delegation = false;
};

// False with the problem when the arguments are no command line of this program.
bool ParseOptions(const std::vector<std::wstring>& args, Options& o, std::wstring& problem);

// The option's value; empty when it was not given.
std::wstring OptionValue(const Options& o, const wchar_t* name);

// A GUID argument in the form the dialog passes (braces, upper case); false with the
// problem, naming the option, when the text is no GUID.
bool GuidArgument(const Options& o, const wchar_t* name, std::wstring& normalised,
                  std::wstring& problem);

}  // namespace quenby::config
