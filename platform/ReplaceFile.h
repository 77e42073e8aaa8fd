// Writing and deleting files below a folder in which links may have been
// planted. The root folder is taken as configured; below it no link is ever
// followed: a link standing where a folder belongs is replaced by a real
// folder, and a file written takes the place of whatever stood at its name (a
// link, or a file with other names) instead of being written through it.
#pragma once
#include <QByteArray>

#include <filesystem>

namespace platform {

// Makes the folders of `relative` below the existing folder `root`.
bool MakeFolderBelow(const std::filesystem::path& root, const std::filesystem::path& relative);

// Writes `bytes` as the file `relative` below `root`, making its folders. A
// file that stood there keeps its permissions; a new one gets the default.
bool ReplaceFile(const std::filesystem::path& root, const std::filesystem::path& relative,
                 const QByteArray& bytes);

// Copies `source` to the file `relative` below `root`, making its folders;
// the copy has the source's permissions and is writable by its owner.
bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& root,
                       const std::filesystem::path& relative);

// Deletes the file `relative` below `root` (a link there goes itself), unless
// it is a folder or a link stands where one of its folders belongs.
bool DeleteFileBelow(const std::filesystem::path& root, const std::filesystem::path& relative);

// True when every part of `relative` below `root` that exists is a real
// folder or file, not a link.
bool NoLinkBelow(const std::filesystem::path& root, const std::filesystem::path& relative);

} // namespace platform
