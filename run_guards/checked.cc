/*
 * Ends a failed integer check by throwing FatalError with the caller's location.
 */
#include "run_guards/checked.h"

namespace zelmar {

void ThrowOverflow(CodeLocation where) { throw FatalError(message::kOverflow, where); }

}  // namespace zelmar
