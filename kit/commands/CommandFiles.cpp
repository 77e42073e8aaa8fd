/*
 * Collects the files one command reads and writes under absolute names, so that Clash can find a
 * file written over another and Guard can pass the others on to a save.
 */
#include "CommandFiles.h"

#include "FileIdentity.h"
#include "SaveTarget.h"

namespace fs = std::filesystem;

void CommandFiles::Reads(const fs::path& name, std::string shown) {
    FFiles.push_back({fs::absolute(name), std::move(shown), false});
}

void CommandFiles::Writes(const fs::path& name, std::string shown) {
    FFiles.push_back({fs::absolute(name), std::move(shown), true});
}

std::string CommandFiles::Clash() const {
    for (std::size_t i = 0; i < FFiles.size(); ++i) {
        // Two files that are only read may be the same; each pair compared has at least one
        // written.
        if (!FFiles[i].Written)
            continue;
        for (std::size_t j = 0; j < FFiles.size(); ++j) {
            // A pair of files written is named once, in the order given.
            if (j == i || (FFiles[j].Written && j < i))
                continue;
            const std::string same = SameFileText(FFiles[i].Name, FFiles[j].Name, FFiles[j].Shown);
            if (!same.empty())
                return FFiles[i].Shown + ": " + same + ", which this command also " +
                       (FFiles[j].Written ? "writes" : "reads") + "; choose another name";
        }
    }
    return {};
}

void CommandFiles::Guard(SaveTarget& save, const fs::path& written) const {
    // The name must be spelt as it was given to Writes: absolute() keeps a "./", so another
    // spelling would not match.
    const fs::path name = fs::absolute(written);
    for (const File& file : FFiles)
        if (!file.Written || file.Name != name) // not the save itself
            save.Avoid(file.Name, file.Shown);
}
