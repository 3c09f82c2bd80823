#pragma once

struct EnvFileOps;

// Puts the readers, writers and the settings-record filler of kuvenvrc,
// feprc and orbimrc into the table of file operations.
void files_register_ops(EnvFileOps &ops);
