// The rawi2c program: a thin main over the commands the tests run in-process.
#include "rawi2c/rawi2c.h"

int main(int argc, char** argv) {
    return rawi2c_main(argc, argv);
}
