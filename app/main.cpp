/*
 * Passes the command line to runProgram, whose result becomes the exit status.
 */
#include "app/Startup.h"

int main(int argc, char** argv) { return app::runProgram(argc, argv); }
