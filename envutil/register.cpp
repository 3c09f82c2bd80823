/*
 * Fills one EnvFileOps by handing it to three registrars in turn.
 */
#include "envutil/files/register.h"

#include "envutil/fileops.h"
#include "envutil/link/link.h"
#include "envutil/pages/pageparts.h"

void register_file_ops(EnvFileOps &ops) {
    orbim_link_register(ops);
    files_register_ops(ops);
    pages_files_register(ops);
}
