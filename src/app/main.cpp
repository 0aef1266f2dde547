/*
 * Hands the command line to programMain, whose result becomes the exit status.
 */
#include "app/ProgramMain.h"

int main(int argc, char** argv) {
    return programMain(argc, argv);
}
