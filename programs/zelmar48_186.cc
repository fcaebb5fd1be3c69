/*
 * Runs kZelmar48Second on the POSIX platform without reading the command line.
 */
#include "driver/programs.h"
#include "driver/run.h"
#include "platform/posix/posix_platform.h"

int main() {
  zelmar::PosixPlatform posix;
  return posix.Finish(zelmar::RunProgram(zelmar::kZelmar48Second, posix.platform()));
}
