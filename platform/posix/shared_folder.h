#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/posix/output_wait.h"

namespace zelmar {

/// Whether a folder is shared: sticky and writable by all, as /tmp is. Anyone may put an entry
/// there, but only its owner (or the folder's owner) may remove or rename it.
bool IsSharedFolder(mode_t folder_mode);

/// Whether an entry of a shared folder, a symbolic link to follow or a FIFO or file to write,
/// may be used by `user`: only when it belongs to that user or to the folder's owner. Anyone
/// else's may lead the output where the user never meant it to go (over a file of the user's,
/// into a FIFO nobody reads, into a file the other user reads).
bool MayUseInSharedFolder(uid_t entry_owner, uid_t folder_owner, uid_t user);

/// Opens `path` for output (`flags` hold O_CREAT) through `wait`, as OutputWait::Open does. In
/// a shared folder the entry is held to MayUseInSharedFolder whatever the system's own settings:
/// a link, FIFO or existing file of another user, or a FIFO or file that has other names as
/// well, fails with EACCES before anything is written or waited for, and a name that is free is
/// created by this call alone (O_EXCL), so that nobody can plant an entry between the look and the
/// open. In any other folder the open is as asked (a link is followed). The descriptor, or -1 with
/// errno set.
int OpenForOutput(const OutputWait& wait, const char* path, int flags, mode_t mode);

}  // namespace zelmar
