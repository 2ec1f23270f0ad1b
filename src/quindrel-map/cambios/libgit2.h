// What every call into libgit2 here needs.
#ifndef QUINDREL_MAPA_LIBGIT2_H
#define QUINDREL_MAPA_LIBGIT2_H

// Sets the library up, once a run.
void usarLibgit2();

// Throws what the library said of its last failure, after `que`.
[[noreturn]] void falloDeLibgit2(const char* que);

#endif
