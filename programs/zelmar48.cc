/*
 * Hands the command line to ProgramMain with the kZelmar48 configuration.
 */
#include "driver/programs.h"
#include "programs/program_main.h"

int main(int argc, char** argv) { return zelmar::ProgramMain(zelmar::kZelmar48, argc, argv); }
