/*
 * Hands the arguments to envutil_main and returns its result as exit status.
 */
#include "envutil/shell/startup.h"

int main(int argc, char **argv) {
    return kuv::env::envutil_main(argc, argv);
}
