/*
 * Starts libgit2 once and turns its failure codes into ErrorDeGit exceptions carrying a kind, the
 * subject and the library's message.
 */
#include "libgit2.h"

#include <git2/errors.h>
#include <git2/global.h>

void usarLibgit2() {
  static const int iniciada = git_libgit2_init();
  if (iniciada < 0) falloDeLibgit2(iniciada, "libgit2");
}

void falloDeLibgit2(int codigo, const std::string& que, FalloDeGit siNoHay) {
  const git_error* error = git_error_last();
  const std::string texto = error && error->message ? error->message : "libgit2 failed";
  FalloDeGit clase = FalloDeGit::otro;
  switch (codigo) {
    case GIT_ENOTFOUND: clase = siNoHay; break;
    // A malformed name counts as a missing revision only where the caller was looking for a
    // revision.
    case GIT_EINVALIDSPEC: clase = siNoHay == FalloDeGit::sinRevision ? siNoHay : FalloDeGit::otro; break;
    case GIT_EAMBIGUOUS: clase = FalloDeGit::ambigua; break;
    case GIT_EPEEL: clase = FalloDeGit::noEsCommit; break;
    default: break;
  }
  throw ErrorDeGit(clase, que, texto);
}
