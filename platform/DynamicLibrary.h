// LoadLibrary / GetProcAddress / FreeLibrary over dlopen.
#pragma once
#include <string>

namespace platform {

using LibraryHandle = void*;

// Looks beside the program first, then in the loader's normal search path.
LibraryHandle LoadLibrary(const std::string& name);
void* GetProcAddress(LibraryHandle library, const std::string& name);
bool FreeLibrary(LibraryHandle library);

// The folder of the running program.
std::string ProgramFolder();

} // namespace platform
