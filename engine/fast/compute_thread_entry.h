#pragma once

namespace zelmar {

/// What a thread that computes a phase beside the calling thread does first, or nullptr.
using ComputeThreadEntry = void (*)();

/// The entry, as SetComputeThreadEntry left it.
ComputeThreadEntry CurrentComputeThreadEntry();

}  // namespace zelmar
