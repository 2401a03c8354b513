#include <cstdio>

// The command processor: runs one batch file.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vqcmd <batch file>\n");
        return 2;
    }
    return 0;
}
