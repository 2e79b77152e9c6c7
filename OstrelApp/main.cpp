/*
 * Hands the command line to launch and returns its result as the exit code.
 */
#include "OstrelApp/app/Launch.h"

int main(int argc, char* argv[])
{
    return ostrel::app::launch(argc, argv);
}
