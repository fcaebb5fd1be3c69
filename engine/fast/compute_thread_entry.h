#pragma once

namespace zelmar {

/// What a thread that computes a phase beside the calling thread does first, or nullptr.
using ComputeThreadEntry = void (*)();

/// Runs the entry on the calling thread the first time the thread comes here, and never again:
/// each task of a thread of the library begins so, whichever task the thread takes first.
void EnterComputeThread();

}  // namespace zelmar
