// Giving a new file what an old one carried: owner, group, mode, ACL,
// extended attributes and the inode flags a user sets (nodump, noatime).
#ifndef QUINDREL_NUCLEO_ATRIBUTOS_H
#define QUINDREL_NUCLEO_ATRIBUTOS_H

#include "llamadas.h"

// Gives the new file what the old one carried: owner and group, mode, ACL,
// extended attributes and inode flags, then reads them back. `enSuSitio` where one of
// them cannot be given, so that only writing in place keeps them.
Rumbo copiarAtributos(int viejo, const struct stat& datos, int nuevo);

// Gives the new, still empty file the inode flags of the old one that a
// file system takes only before any data (btrfs's no-copy-on-write); one
// it does not take then is told by copiarAtributos.
void banderasPrevias(int viejo, int nuevo);

// Whether a call that would give a file an owner, mode or attribute was
// refused (this process may not, the file system cannot), rather than
// failed by the disk.
bool esNegativa(int error);

#endif
