// SteerageCmd's credentials for an endpoint: set (the password read by the caller, never
// from the command line), removed, and listed without the password.
#pragma once

#include <functional>
#include <string>

namespace quenby::config {

// Reads the password; false when there is none to read.
using PasswordSource = std::function<bool(std::string& utf8)>;

// The results are exit codes of the console front end; lines go to out and err.
int SetCredentials(const std::wstring& url, const std::wstring& user,
                   const PasswordSource& readPassword, std::wstring& out, std::wstring& err);
int RemoveCredentials(const std::wstring& url, std::wstring& out, std::wstring& err);
// One line per endpoint: "credentials", the endpoint and the user name.
int ListCredentials(std::wstring& out, std::wstring& err);

}  // namespace quenby::config
