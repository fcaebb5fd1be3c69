/*
 * Turns an overflow into a FatalError that keeps the caller's location.
 */
#include "console/checked.h"

namespace zelmar {

void ThrowOverflow(CodeLocation where) { throw FatalError(message::kOverflow, where); }

}  // namespace zelmar
