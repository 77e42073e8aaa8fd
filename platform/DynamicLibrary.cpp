/*
 * Loads shared libraries at run time through dlopen, trying the program's own folder before the
 * loader's search path.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

std::string ProgramFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

LibraryHandle LoadLibrary(const std::string& name) {
    // A name with a slash goes to dlopen as given. A file beside the program that fails to load
    // falls through to the normal search.
    if (name.find('/') == std::string::npos) {
        auto beside = std::filesystem::path(ProgramFolder()) / name;
        if (std::filesystem::exists(beside))
            if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
                return handle;
    }
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(LibraryHandle library, const std::string& name) {
    // A null handle would make dlsym search the whole program.
    return library ? dlsym(library, name.c_str()) : nullptr;
}

bool FreeLibrary(LibraryHandle library) {
    return library && dlclose(library) == 0;
}

} // namespace platform
