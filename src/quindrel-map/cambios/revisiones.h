// The files that differ between two revisions of the git repository the
// current folder is in, read through libgit2: no git program is needed.
#ifndef QUINDREL_MAPA_REVISIONES_H
#define QUINDREL_MAPA_REVISIONES_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class Estado { anadido, borrado, cambiado, renombrado };
// What a side is in its tree.
enum class Clase { ninguna, archivo, enlace, submodulo };

struct ArchivoCambiado {
  Estado estado;
  std::string rutaVieja, rutaNueva;  // the same but for a rename
  std::string viejo, nuevo;          // each side's bytes; empty where the side is no file
  bool binario;                      // git sees a side as binary
  Clase claseVieja = Clase::archivo, claseNueva = Clase::archivo;
};

// The commits two revisions name, as 40 hexadecimal digits each, and the
// paths given that no file that differs is under.
struct Comparadas {
  std::string vieja, nueva;
  std::vector<std::string> sinCoincidencia;
};

// The files that differ between `desde` and `hasta` (a commit, branch or
// tag each), renames found as `git diff -M` finds them, in git's order of
// paths. `desde` may be a range: "A...B" (`hasta` empty) compares A and
// B's merge base with B, as for a pull request; "A..B" compares A with B.
// The files looked at are those under `rutas` when any are given, else
// those whose git attributes set `diff` or `merge` to `driver`, as the
// newer revision's tree and the repository's info/attributes say. Each is
// handed to `tomar` in turn, its bytes read only then, so that a review of
// many large maps holds one at a time; a link or a submodule at a map's
// path is handed with its kind and no bytes. Returns the two commits
// compared, and tells them to `alEmpezar` (when given) before the first
// file. Throws an ErrorDeGit (libgit2.h) saying what went wrong.
Comparadas archivosCambiados(std::string desde, std::string hasta, const std::vector<std::string>& rutas,
                             const std::string& driver, const std::function<void(ArchivoCambiado&)>& tomar,
                             const std::function<void(const Comparadas&)>& alEmpezar = {});

// The bytes of the file at `ruta` (a path from the top) in the tree of
// `commit`, of the repository the current folder is in; none where the
// tree holds no file there (a folder, a link, a submodule, nothing).
std::optional<std::string> archivoDeCommit(const std::string& commit, const std::string& ruta);

// Which of `archivos`, all under the folder `carpeta`, have git
// attributes that set `diff` or `merge` to `driver`, as git reads them in
// the work tree that holds the folder (its .gitattributes files, then
// info/attributes), one answer a file; none when no work tree holds it.
// Throws an ErrorDeGit on a failure to read them.
std::optional<std::vector<bool>> marcadosEnSuArbol(const std::string& carpeta, const std::vector<std::string>& archivos,
                                                   const std::string& driver);

// The value of `clave` (such as "merge.conflictStyle") in the configuration
// of the repository the current folder is in, as git reads it (the
// repository's, the user's, the system's); none where it is unset or no
// repository is there.
std::optional<std::string> configuracionDelRepositorio(const std::string& clave);

#endif
