/*
 * Reads commits, trees, attributes and settings of a git repository through libgit2 and gives them
 * back as plain strings, flags and enums, so that no libgit2 type reaches the caller. Each of the
 * four public functions calls usarLibgit2 first and opens the repository anew, sharing no handle
 * with the others. Revisions go through extremos or resolver to commitDe, which gives a commit its
 * caller owns. archivosCambiados then compares the two commits' trees, picks files by path or by
 * marcado, and loads their bytes through contenido. Handles kept beyond a step are held in a
 * Puntero, so that an exception frees them.
 */
#include "revisiones.h"

#include "libgit2.h"

#include <git2.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// The free function is a template argument, so the deleter holds no state; unique_ptr calls it for
// non-null handles only.
template <class T, void (*liberar)(T*)>
struct Liberar {
  void operator()(T* p) const { liberar(p); }
};
template <class T, void (*liberar)(T*)>
using Puntero = std::unique_ptr<T, Liberar<T, liberar>>;
using Repositorio = Puntero<git_repository, git_repository_free>;
using Objeto = Puntero<git_object, git_object_free>;
using Commit = Puntero<git_commit, git_commit_free>;
using Arbol = Puntero<git_tree, git_tree_free>;
using Diferencia = Puntero<git_diff, git_diff_free>;
using Blob = Puntero<git_blob, git_blob_free>;

// libgit2 fails with a negative number. Callers go straight on to use what the checked call filled
// in, so falloDeLibgit2 must not return.
void comprobar(int resultado, const std::string& que, FalloDeGit siNoHay = FalloDeGit::otro) {
  if (resultado < 0) falloDeLibgit2(resultado, que, siNoHay);
}

// Borrows objeto and returns a commit of its own: an annotated tag gives the commit it leads to,
// and a commit gives itself as a further reference, freed apart from objeto.
Commit commitDe(const git_object* objeto, const std::string& nombre) {
  git_object* pelado = nullptr;
  const int hecho = git_object_peel(&pelado, objeto, GIT_OBJECT_COMMIT);
  // A tree or a blob peels to no commit, whatever libgit2 calls it.
  if (hecho < 0) throw ErrorDeGit(FalloDeGit::noEsCommit, nombre, git_error_last() ? git_error_last()->message : "");
  return Commit(reinterpret_cast<git_commit*>(pelado));
}

Commit resolver(git_repository* repo, const std::string& nombre) {
  git_object* objeto = nullptr;
  comprobar(git_revparse_single(&objeto, repo, nombre.c_str()), nombre, FalloDeGit::sinRevision);
  const Objeto hallado(objeto);
  return commitDe(hallado.get(), nombre);
}

// The two commits compared: a range as git reads it, or two revisions.
std::pair<Commit, Commit> extremos(git_repository* repo, const std::string& desde, const std::string& hasta) {
  // Braces evaluate left to right, so when both names are wrong the failure is about desde.
  if (!hasta.empty()) return {resolver(repo, desde), resolver(repo, hasta)};
  git_revspec rango;
  if (const int hecho = git_revparse(&rango, repo, desde.c_str()); hecho < 0) {
    // "A...B" in a shallow clone whose history stops short of the merge
    // base: both ends are there, the base is not.
    const std::size_t puntos = desde.find("...");
    // For "main...topic" puntos is 4: the ends are "main" and, from 4 + 3, "topic". Only when both
    // resolve is the cut history to blame; otherwise the first failure is reported below.
    if (puntos != std::string::npos && git_repository_is_shallow(repo) == 1) {
      git_object *a = nullptr, *b = nullptr;
      const bool ambos = git_revparse_single(&a, repo, desde.substr(0, puntos).c_str()) == 0 &&
                         git_revparse_single(&b, repo, desde.substr(puntos + 3).c_str()) == 0;
      git_object_free(a);
      git_object_free(b);
      if (ambos) throw ErrorDeGit(FalloDeGit::superficial, desde, "");
    }
    falloDeLibgit2(hecho, desde, FalloDeGit::sinRevision);
  }
  // A single revision leaves rango.to null, so the test of a must come before commitDe peels it.
  const Objeto de(rango.from), a(rango.to);
  if (!a) throw ErrorDeGit(FalloDeGit::sinRevision, desde, "a range names two revisions, A...B or A..B");
  Commit viejo = commitDe(de.get(), desde), nuevo = commitDe(a.get(), desde);
  // For "main...topic" the old side becomes the commit where topic left main, so what main gained
  // since does not show as a change.
  if (rango.flags & GIT_REVSPEC_MERGE_BASE) {
    git_oid base;
    if (const int hecho = git_merge_base(&base, repo, git_commit_id(viejo.get()), git_commit_id(nuevo.get())); hecho < 0) {
      // A shallow clone's history stops where it was cut: whatever the
      // walk met there, the base is what is missing.
      if (git_repository_is_shallow(repo) == 1) throw ErrorDeGit(FalloDeGit::superficial, desde, "");
      falloDeLibgit2(hecho, desde, FalloDeGit::sinBase);
    }
    git_commit* commit = nullptr;
    comprobar(git_commit_lookup(&commit, repo, &base), desde);
    viejo.reset(commit);
  }
  return {std::move(viejo), std::move(nuevo)};
}

// True when either attribute has driver as its value. A bare "diff", "-diff" or an unset attribute
// is no string, and the type is tested first because valor may be null for those.
bool marcado(git_repository* repo, git_attr_options* opciones, const char* ruta, const std::string& driver) {
  for (const char* atributo : {"diff", "merge"}) {
    const char* valor = nullptr;
    comprobar(git_attr_get_ext(&valor, repo, opciones, ruta, atributo), ruta);
    if (git_attr_value(valor) == GIT_ATTR_VALUE_STRING && driver == valor) return true;
  }
  return false;
}

Clase claseDe(const git_diff_file& f) {
  // Must come first: an absent side has no mode to go by and would otherwise end up as
  // Clase::archivo.
  if (!(f.flags & GIT_DIFF_FLAG_EXISTS)) return Clase::ninguna;
  if (f.mode == GIT_FILEMODE_LINK) return Clase::enlace;
  if (f.mode == GIT_FILEMODE_COMMIT) return Clase::submodulo;
  return Clase::archivo;
}

// A side's bytes, and whether git sees them as binary.
std::string contenido(git_repository* repo, const git_diff_file& lado, bool& binario) {
  if (!(lado.flags & GIT_DIFF_FLAG_EXISTS)) return {};
  git_blob* blob = nullptr;
  comprobar(git_blob_lookup(&blob, repo, &lado.id), lado.path);
  const Blob hallado(blob);
  // The caller passes the same flag for both sides, so it is only ever turned on: a binary old
  // side still counts after a text new one.
  binario = binario || git_blob_is_binary(blob);
  // Built from pointer and size, so NUL bytes in a binary file are kept, and copied before hallado
  // frees the blob.
  return {static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<std::size_t>(git_blob_rawsize(blob))};
}

std::string hexadecimal(const git_commit* commit) {
  char texto[GIT_OID_HEXSZ + 1];
  git_oid_tostr(texto, sizeof texto, git_commit_id(commit));
  return texto;
}

}  // namespace

Comparadas archivosCambiados(std::string desde, std::string hasta, const std::vector<std::string>& rutas,
                             const std::string& driver, const std::function<void(ArchivoCambiado&)>& tomar,
                             const std::function<void(const Comparadas&)>& alEmpezar) {
  usarLibgit2();
  git_repository* abierto = nullptr;
  comprobar(git_repository_open_ext(&abierto, ".", 0, nullptr), ".", FalloDeGit::sinRepositorio);
  // Declared before the commits, trees and diff taken from it, so that it is freed after them.
  const Repositorio repo(abierto);
  // "A..B" given as one revision is A against B.
  if (hasta.empty() && desde.find("...") == std::string::npos && desde.find("..") != std::string::npos) {
    // For "v1..v2" find gives 2, so hasta becomes "v2" and desde "v1"; hasta is taken first
    // because the next line cuts desde short.
    hasta = desde.substr(desde.find("..") + 2);
    desde = desde.substr(0, desde.find(".."));
  }
  const auto [viejo, nuevo] = extremos(repo.get(), desde, hasta);
  Comparadas comparadas{hexadecimal(viejo.get()), hexadecimal(nuevo.get()), {}};
  // The commits are known here, but sinCoincidencia is still empty; it is filled only after the
  // last file.
  if (alEmpezar) alEmpezar(comparadas);
  git_tree *arbolViejo = nullptr, *arbolNuevo = nullptr;
  comprobar(git_commit_tree(&arbolViejo, viejo.get()), desde);
  const Arbol av(arbolViejo);
  comprobar(git_commit_tree(&arbolNuevo, nuevo.get()), hasta.empty() ? desde : hasta);
  const Arbol an(arbolNuevo);

  git_diff_options opciones = GIT_DIFF_OPTIONS_INIT;
  // A map that became a link or a submodule is one change, as git shows it.
  opciones.flags |= GIT_DIFF_INCLUDE_TYPECHANGE;
  std::vector<char*> caminos;
  // These pointers lead into the strings of rutas, and opciones.pathspec is used again after the
  // loop, so neither vector may change until then. With no paths the whole trees are compared.
  for (const std::string& r : rutas) caminos.push_back(const_cast<char*>(r.c_str()));
  opciones.pathspec = {caminos.data(), caminos.size()};
  git_diff* hecha = nullptr;
  comprobar(git_diff_tree_to_tree(&hecha, repo.get(), arbolViejo, arbolNuevo, &opciones), "diff");
  const Diferencia diff(hecha);
  git_diff_find_options similares = GIT_DIFF_FIND_OPTIONS_INIT;
  similares.flags = GIT_DIFF_FIND_RENAMES;
  // Rewrites the diff in place, joining a deletion and a similar addition into one rename, so it
  // must run before the deltas are counted. The paths have already narrowed the diff: a map moved
  // into them from outside stays an addition.
  comprobar(git_diff_find_similar(diff.get(), &similares), "diff");

  // Which files are maps: the newer revision's attributes, not the
  // working tree's.
  git_attr_options atributos = GIT_ATTR_OPTIONS_INIT;
  // attr_commit_id counts only with the INCLUDE_COMMIT flag.
  atributos.flags = GIT_ATTR_CHECK_INDEX_ONLY | GIT_ATTR_CHECK_INCLUDE_COMMIT;
  git_oid_cpy(&atributos.attr_commit_id, git_commit_id(nuevo.get()));

  for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
    // A renamed file is judged by the attributes of its new name. When paths are given, attributes
    // are not asked at all.
    const char* ruta = d->new_file.path ? d->new_file.path : d->old_file.path;
    if (rutas.empty() && !marcado(repo.get(), &atributos, ruta, driver)) continue;
    ArchivoCambiado c{Estado::cambiado, d->old_file.path, d->new_file.path, {}, {}, false};
    c.claseVieja = claseDe(d->old_file);
    c.claseNueva = claseDe(d->new_file);
    // Modified files and changes of type keep Estado::cambiado; the two classes tell a change of
    // type apart.
    switch (d->status) {
      case GIT_DELTA_ADDED: c.estado = Estado::anadido; break;
      case GIT_DELTA_DELETED: c.estado = Estado::borrado; break;
      case GIT_DELTA_RENAMED: c.estado = Estado::renombrado; break;
      default: break;
    }
    // A link's blob is where it leads, never followed; a submodule has none.
    if (c.claseVieja == Clase::archivo) c.viejo = contenido(repo.get(), d->old_file, c.binario);
    if (c.claseNueva == Clase::archivo) c.nuevo = contenido(repo.get(), d->new_file, c.binario);
    // c lives for this one turn, so tomar may move the bytes out but must not keep a reference to
    // it.
    tomar(c);
  }
  // The paths given that no file that differs is under.
  if (!rutas.empty()) {
    git_pathspec* patron = nullptr;
    comprobar(git_pathspec_new(&patron, &opciones.pathspec), "pathspec");
    const Puntero<git_pathspec, git_pathspec_free> p(patron);
    git_pathspec_match_list* lista = nullptr;
    comprobar(git_pathspec_match_diff(&lista, diff.get(), GIT_PATHSPEC_FIND_FAILURES, patron), "pathspec");
    const Puntero<git_pathspec_match_list, git_pathspec_match_list_free> l(lista);
    // Said as the user gave them: libgit2 drops a final slash.
    for (std::size_t i = 0; i < git_pathspec_match_list_failed_entrycount(lista); ++i) {
      const std::string fallida = git_pathspec_match_list_failed_entry(lista, i);
      for (const std::string& r : rutas) {
        // "maps/" is compared as "maps" but reported as "maps/"; a lone "/" is left whole.
        const std::string sinBarra = r.size() > 1 && r.back() == '/' ? r.substr(0, r.size() - 1) : r;
        if (sinBarra == fallida) comparadas.sinCoincidencia.push_back(r);
      }
    }
  }
  return comparadas;
}

std::optional<std::vector<bool>> marcadosEnSuArbol(const std::string& carpeta, const std::vector<std::string>& archivos,
                                                   const std::string& driver) {
  usarLibgit2();
  git_repository* abierto = nullptr;
  const int hecho = git_repository_open_ext(&abierto, carpeta.c_str(), 0, nullptr);
  // Only a missing repository means none; one that is there but cannot be opened throws.
  if (hecho == GIT_ENOTFOUND) return std::nullopt;
  comprobar(hecho, carpeta);
  const Repositorio repo(abierto);
  const char* raiz = git_repository_workdir(repo.get());
  // A bare repository has no work tree.
  if (!raiz) return std::nullopt;
  // libgit2 takes a path from the top of the work tree, as git stores it.
  std::error_code error;
  // lexically_relative compares names only, so links must be resolved on both sides. If /home/m
  // links to /data/m, the file /home/m/maps/a.txt gives "maps/a.txt" only once both begin with
  // /data/m.
  const std::filesystem::path arbol = std::filesystem::canonical(raiz, error);
  if (error) throw ErrorDeGit(FalloDeGit::otro, raiz, error.message());
  git_attr_options opciones = GIT_ATTR_OPTIONS_INIT;
  opciones.flags = GIT_ATTR_CHECK_FILE_THEN_INDEX;
  std::vector<bool> marcados;
  marcados.reserve(archivos.size());
  for (const std::string& archivo : archivos) {
    const std::filesystem::path dentro = std::filesystem::weakly_canonical(archivo, error).lexically_relative(arbol);
    if (error) throw ErrorDeGit(FalloDeGit::otro, archivo, error.message());
    // A file outside the work tree gets false without asking libgit2, so that the answers stay in
    // step with archivos: the caller pairs them by index.
    marcados.push_back(!dentro.empty() && *dentro.begin() != ".." &&
                       marcado(repo.get(), &opciones, dentro.generic_string().c_str(), driver));
  }
  return marcados;
}

std::optional<std::string> configuracionDelRepositorio(const std::string& clave) {
  usarLibgit2();
  git_repository* abierto = nullptr;
  // Here a failure of any kind, not just a missing repository or key, gives none instead of an
  // exception.
  if (git_repository_open_ext(&abierto, ".", 0, nullptr) < 0) return std::nullopt;
  const Repositorio repo(abierto);
  git_config* leida = nullptr;
  // git_config_get_string works on a snapshot, which owns the string it gives; hence the copy
  // returned before the snapshot is freed.
  if (git_repository_config_snapshot(&leida, repo.get()) < 0) return std::nullopt;
  const Puntero<git_config, git_config_free> configuracion(leida);
  const char* valor = nullptr;
  if (git_config_get_string(&valor, leida, clave.c_str()) < 0) return std::nullopt;
  return std::string(valor);
}

std::optional<std::string> archivoDeCommit(const std::string& commit, const std::string& ruta) {
  usarLibgit2();
  git_repository* abierto = nullptr;
  comprobar(git_repository_open_ext(&abierto, ".", 0, nullptr), ".", FalloDeGit::sinRepositorio);
  const Repositorio repo(abierto);
  const Commit c = resolver(repo.get(), commit);
  git_tree* arbol = nullptr;
  comprobar(git_commit_tree(&arbol, c.get()), commit);
  const Arbol a(arbol);
  git_tree_entry* entrada = nullptr;
  const int hecho = git_tree_entry_bypath(&entrada, arbol, ruta.c_str());
  // Only a path the tree lacks gives none; a commit that cannot be resolved has already thrown in
  // resolver.
  if (hecho == GIT_ENOTFOUND) return std::nullopt;
  comprobar(hecho, ruta);
  const Puntero<git_tree_entry, git_tree_entry_free> e(entrada);
  // A link is stored as a blob too, so the type alone rules out folders and submodules but not
  // links; the mode does that.
  if (git_tree_entry_type(entrada) != GIT_OBJECT_BLOB || git_tree_entry_filemode(entrada) == GIT_FILEMODE_LINK) {
    return std::nullopt;
  }
  git_blob* blob = nullptr;
  comprobar(git_blob_lookup(&blob, repo.get(), git_tree_entry_id(entrada)), ruta);
  const Blob b(blob);
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<std::size_t>(git_blob_rawsize(blob)));
}
