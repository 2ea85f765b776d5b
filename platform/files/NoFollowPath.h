// Files in folders that others may write to (a shared log folder, /tmp):
// a colleague who swaps a folder of the path for a symbolic link must not
// lead us into another user's files. The path is walked one folder at a
// time from the root or the current folder, each opened without following
// a link, and the file is then opened in the last of them.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

struct stat;

// The folder that holds the last part of path, opened by that walk; its
// name becomes leaf. A descriptor (the caller closes it), or -1 with the
// error number in nError: ELOOP when a part of the path is a symbolic link,
// EISDIR when path ends in a folder, the system's otherwise.
int OpenParentNoFollow(const std::string& path, std::string& leaf, int& nError);

// Whether the file named leaf in the folder dirFd, which info describes (as
// opened for writing), begins with mark: read through a descriptor of its
// own, and only when that is the same file. An empty mark proves nothing.
bool FileBeginsWith(int dirFd, const std::string& leaf, const struct stat& info, std::string_view mark);

// Opens name in the folder dirFd, never through a link, making it with
// exactly mode when it is new (the umask would take the group's rights
// away). Non-blocking for the open itself, so that a FIFO cannot hold us
// up; no controlling terminal from a device named by mistake. -1 with errno.
int OpenOrMakeAt(int dirFd, const char* pszName, int nFlags, mode_t mode);
