#include "app/shell/CommandLine.h"
#include "app/shell/QuarnelApp.h"

int main(int argc, char **argv)
{
    // --help, --version and a missing display are answered before anything connects to a window system.
    if (const std::optional<int> status = quarnel::handleCommandLine(argc, argv))
        return *status;
    return quarnel::QuarnelApp::main(argc, argv);
}
