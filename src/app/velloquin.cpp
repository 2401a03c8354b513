/*
 * Program entry point: passes the arguments to mainModule::Main and returns its status.
 */
#include "app/mainModule.h"

int main(int argc, char** argv)
{
    return mainModule::Main(argc, argv);
}
