/*
 * Starts the program by passing the command-line arguments to duve::WinMain and returning its
 * result as the exit code.
 */
#include "app/entry.h"

int main(int argc, char **argv)
{
    return duve::WinMain(argc, argv);
}
