#pragma once

namespace zelmar {

/// How many threads this process has now, as the system counts them (those that have ended but
/// are not yet counted off included); -1 where the system does not tell.
int LiveThreadCount();

}  // namespace zelmar
