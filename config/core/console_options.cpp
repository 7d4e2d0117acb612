#include "console_options.h"

#include "com_server.h"
#include "resource_ids.h"
#include "texts.h"

namespace quenby::config {

bool ParseOptions(const std::vector<std::wstring>& args, Options& o, std::wstring& problem) {
    if (args.empty()) {
        problem = L"no command given";
        return false;
    }
    o.command = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a == L"--remote") {
            o.remote = true;
        } else if (a == L"--served") {
            o.served = true;
        } else if (a == L"--delegation") {
            o.delegation = true;
        } else if (a == L"--class" || a == L"--interface" || a == L"--url" || a == L"--namespace" ||
                   a == L"--user") {
            if (i + 1 >= args.size()) {
                problem = a + L" needs a value";
                return false;
            }
            o.values[a] = args[++i];
        } else {
            problem = L"unknown argument " + a;
            return false;
        }
    }
    return true;
}

std::wstring OptionValue(const Options& o, const wchar_t* name) {
    auto it = o.values.find(name);
    return it == o.values.end() ? std::wstring() : it->second;
}

bool GuidArgument(const Options& o, const wchar_t* name, std::wstring& normalised,
                  std::wstring& problem) {
    const std::wstring text = OptionValue(o, name);
    GUID g;
    if (FAILED(CLSIDFromString(text.c_str(), &g))) {
        problem = std::wstring(name) + L" \"" + text + L"\": " + LoadText(IDS_MEANS_NOT_A_GUID) +
                  L", such as {8F5C33CB-7935-411D-8B70-B104DDD372AF}";
        return false;
    }
    // Turning the parsed GUID back into text gives lower-case and upper-case input the same form,
    // so later key paths and comparisons see one spelling.
    normalised = com::GuidText(g);
    return true;
}

}  // namespace quenby::config
