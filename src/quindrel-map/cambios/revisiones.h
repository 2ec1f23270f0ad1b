// The files that differ between two revisions of the git repository the
// current folder is in, read through libgit2: no git program is needed.
#ifndef QUINDREL_MAPA_REVISIONES_H
#define QUINDREL_MAPA_REVISIONES_H

#include <functional>
#include <string>
#include <vector>

enum class Estado { anadido, borrado, cambiado, renombrado };

struct ArchivoCambiado {
  Estado estado;
  std::string rutaVieja, rutaNueva;  // the same but for a rename
  std::string viejo, nuevo;          // each side's bytes; empty where the side is not there
  bool binario;                      // git sees a side as binary
};

// The commits two revisions name, as 40 hexadecimal digits each.
struct Comparadas {
  std::string vieja, nueva;
};

// The files that differ between `desde` and `hasta` (a commit, branch or
// tag each), renames found as `git diff -M` finds them, in git's order of
// paths. `desde` may be a range: "A...B" (`hasta` empty) compares A and
// B's merge base with B, as for a pull request; "A..B" compares A with B.
// The files looked at are those under `rutas` when any are given, else
// those whose git attributes set `diff` or `merge` to `driver`, as the
// newer revision's tree and the repository's info/attributes say. Each is
// handed to `tomar` in turn, its bytes read only then, so that a review of
// many large maps holds one at a time. Returns the two commits compared.
// Throws a std::runtime_error naming what could not be read.
Comparadas archivosCambiados(std::string desde, std::string hasta, const std::vector<std::string>& rutas,
                       const std::string& driver, const std::function<void(ArchivoCambiado&)>& tomar);

#endif
