// One option of the window-less command lines (--analyze, --capture, --report).
#pragma once
#include <QString>

#include <optional>
#include <string>
#include <vector>

// Whether a next argument that starts with '-' may be the option's value
// (a negative number) or is the next option, leaving this one without a value.
enum class DashedValue { Taken, NextOption };

// "--name VALUE" or "--name=VALUE" at argv[i]: the value (an empty text when it
// is missing), or nothing when argv[i] is another option. Steps i past a
// separate value.
std::optional<std::string> OptionValue(const char* name, int argc, char** argv, int& i,
                                       DashedValue dashed = DashedValue::Taken);

// An argument as a message shows it: its control bytes and bytes that are no
// UTF-8 as {0x0A}, so the message stays one line; Quoted in double quotes.
QString Shown(const std::string& argument);
QString Quoted(const std::string& argument);

// The checks every option of a window-less command line gets; the first that
// fails writes its one line into `error` and later ones are not made.
class OptionChecks {
public:
    explicit OptionChecks(QString& error) : FError(error) {}
    // Not given before.
    bool Once(const char* name);
    bool HasValue(const char* name, const std::string& value);
    // One of two words; true for the second.
    std::optional<bool> Pick(const char* name, const std::string& value, const char* first,
                             const char* second);
    // A check of the caller's own that failed.
    void Fail(const QString& error) { FError = error; }
    // A whole number within low ... high.
    std::optional<int> WholeNumber(const char* name, const std::string& value, int low, int high);

private:
    QString& FError;
    std::vector<std::string> FSeen;
};
