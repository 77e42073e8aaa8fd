/*
 * Splits options from their values on a command line and checks those values, leaving one line of
 * error text in the caller's string when a check fails.
 */
#include "CommandLineOption.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstring>

std::optional<std::string> OptionValue(const char* name, int argc, char** argv, int& i,
                                       DashedValue dashed) {
    const std::size_t length = std::strlen(name);
    const char* arg = argv[i];
    if (std::strncmp(arg, name, length) != 0)
        return std::nullopt;
    if (arg[length] == '=')
        return std::string(arg + length + 1);
    // A longer option that merely starts with this name, such as "--portable" for "--port", is not
    // a match.
    if (arg[length] != '\0')
        return std::nullopt;
    // An option refused as a value is not consumed, so the caller's loop meets it next;
    // "--name=-5" is taken in either mode.
    if (i + 1 >= argc || (dashed == DashedValue::NextOption && argv[i + 1][0] == '-'))
        return std::string();
    return std::string(argv[++i]);
}

QString Shown(const std::string& argument) {
    return QString::fromStdString(PrintableText(argument));
}

QString Quoted(const std::string& argument) {
    return "\"" + Shown(argument) + "\"";
}

bool OptionChecks::Once(const char* name) {
    if (std::find(FSeen.begin(), FSeen.end(), name) != FSeen.end()) {
        FError = QString("%1 is given twice").arg(name);
        return false;
    }
    FSeen.emplace_back(name);
    return true;
}

bool OptionChecks::HasValue(const char* name, const std::string& value) {
    if (value.empty())
        FError = QString("%1 needs a value").arg(name);
    return !value.empty();
}

std::optional<bool> OptionChecks::Pick(const char* name, const std::string& value,
                                       const char* first, const char* second) {
    if (value == first || value == second)
        return value == second;
    FError = QString("%1 is %2 or %3, not %4").arg(name, first, second, Quoted(value));
    return std::nullopt;
}

std::optional<int> OptionChecks::WholeNumber(const char* name, const std::string& value, int low,
                                             int high) {
    bool ok = false;
    // Text that is no number and a number too large for int both clear ok, and get the same
    // message as one out of range.
    const int n = QString::fromStdString(value).toInt(&ok);
    if (ok && n >= low && n <= high)
        return n;
    // The user's text goes in last: each arg call fills the lowest marker left, so a "%2" typed in
    // it would otherwise be replaced.
    FError = QString("%1 takes a whole number from %2 to %3, not %4")
                 .arg(name)
                 .arg(low)
                 .arg(high)
                 .arg(Quoted(value));
    return std::nullopt;
}
