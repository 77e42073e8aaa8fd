#include "CommandLineOption.h"

#include <cstring>

std::optional<std::string> OptionValue(const char* name, int argc, char** argv, int& i,
                                       DashedValue dashed) {
    const std::size_t length = std::strlen(name);
    const char* arg = argv[i];
    if (std::strncmp(arg, name, length) != 0)
        return std::nullopt;
    if (arg[length] == '=')
        return std::string(arg + length + 1);
    if (arg[length] != '\0')
        return std::nullopt;
    if (i + 1 >= argc || (dashed == DashedValue::NextOption && argv[i + 1][0] == '-'))
        return std::string();
    return std::string(argv[++i]);
}
