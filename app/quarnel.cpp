#include "app/shell/QuarnelApp.h"

int main(int argc, char **argv)
{
    return quarnel::QuarnelApp::main(argc, argv);
}
