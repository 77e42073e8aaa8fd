// One option of the window-less command lines (--analyze, --capture).
#pragma once
#include <optional>
#include <string>

// Whether a next argument that starts with '-' may be the option's value
// (a negative number) or is the next option, leaving this one without a value.
enum class DashedValue { Taken, NextOption };

// "--name VALUE" or "--name=VALUE" at argv[i]: the value (an empty text when it
// is missing), or nothing when argv[i] is another option. Steps i past a
// separate value.
std::optional<std::string> OptionValue(const char* name, int argc, char** argv, int& i,
                                       DashedValue dashed = DashedValue::Taken);
