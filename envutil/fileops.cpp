/*
 * Defines the shared table, with every entry null until registration.
 */
#include "envutil/fileops.h"

EnvFileOps envfileops;
