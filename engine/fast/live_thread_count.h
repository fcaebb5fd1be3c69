#pragma once

namespace zelmar {

/// How many threads the process has now, as SetLiveThreadCount's source tells; -1 when it is not
/// known (no source given, or the source cannot tell).
int CurrentLiveThreadCount();

}  // namespace zelmar
