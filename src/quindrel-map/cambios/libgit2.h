// What every call into libgit2 here needs.
#ifndef QUINDREL_MAPA_LIBGIT2_H
#define QUINDREL_MAPA_LIBGIT2_H

#include <stdexcept>
#include <string>

// Sets the library up, once a run.
void usarLibgit2();

// What went wrong, for the command to say in its own words; libgit2's own
// text (`what()`) is for the cases none of these fits.
enum class FalloDeGit {
  sinRepositorio,  // no repository here or in any folder above
  sinRevision,     // a revision that does not exist, or cannot be one
  ambigua,         // an abbreviated id that names more than one object
  noEsCommit,      // a revision that names no commit (a tree, a blob)
  sinBase,         // two revisions with no common ancestor
  superficial,     // no common ancestor in a shallow clone: history missing
  otro,
};
// Thrown out of the module that holds libgit2 (modulo.h) and caught by the
// command: its type is one in both.
struct __attribute__((visibility("default"))) ErrorDeGit : std::runtime_error {
  ErrorDeGit(FalloDeGit c, std::string q, const std::string& texto) : std::runtime_error(texto), clase(c), que(std::move(q)) {}
  FalloDeGit clase;
  std::string que;  // the revision, path or step it concerns
};

// Throws what libgit2's failure `codigo` (a GIT_E… value) of its last call
// means, about `que`; `siNoHay` says what a GIT_ENOTFOUND means there.
[[noreturn]] void falloDeLibgit2(int codigo, const std::string& que, FalloDeGit siNoHay = FalloDeGit::otro);

#endif
