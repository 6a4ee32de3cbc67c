/*
 * Passes the command line to run, whose result becomes the exit status.
 */
#include "run/run.h"

int main(int argc, char** argv) { return korven::run(argc, argv); }
