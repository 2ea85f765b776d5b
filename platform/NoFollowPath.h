// Files in folders that others may write to (a shared log folder, /tmp):
// a colleague who swaps a folder of the path for a symbolic link must not
// lead us into another user's files. The path is walked one folder at a
// time from the root or the current folder, each opened without following
// a link, and the file is then opened in the last of them.
#pragma once

#include <string>

// The folder that holds the last part of path, opened by that walk; its
// name becomes leaf. A descriptor (the caller closes it), or -1 with the
// error number in nError: ELOOP when a part of the path is a symbolic link,
// EISDIR when path ends in a folder, the system's otherwise.
int OpenParentNoFollow(const std::string& path, std::string& leaf, int& nError);
