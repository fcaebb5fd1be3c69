#pragma once

namespace zelmar {

/// Whether this process is in the foreground of the terminal on `fd`: only then may it change the
/// terminal's modes or throw away its input (in the background that would stop it with SIGTTOU).
/// True when `fd` is no controlling terminal of ours. Async-signal-safe.
bool InForeground(int fd);

}  // namespace zelmar
