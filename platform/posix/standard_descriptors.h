#pragma once

namespace zelmar {

/// Opens each of standard input, output and error that is closed on /dev/null (input for reading,
/// the others for writing), so that no file the run opens later takes its number: a closed
/// standard input then reads as an empty one, a closed output takes everything and keeps nothing.
/// Called first, before anything opens a file.
void OpenClosedStandardDescriptors();

}  // namespace zelmar
