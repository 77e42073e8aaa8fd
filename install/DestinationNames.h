// The folder and the Start Menu group an installation really uses, taken from
// what the user typed the way the original platform takes names, and the names
// that are refused before anything is written.
#pragma once
#include <QString>

// "~" expanded, made absolute, and the trailing blanks and dots of each folder
// name dropped: they are no part of a folder name (and the database would lose
// them, so that the removal would find a namesake). Empty when nothing is left.
QString UsedFolderName(const QString& typed);
// Without blanks at either end, which the database would lose too.
QString UsedGroupName(const QString& typed);

// Why the folder or the group cannot be used; empty when they can.
QString FolderRefusal(const QString& folder);
QString GroupRefusal(const QString& group);
