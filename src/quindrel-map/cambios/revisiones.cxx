#include "revisiones.h"

#include "libgit2.h"

#include <git2.h>

#include <memory>
#include <stdexcept>

namespace {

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

void comprobar(int resultado, const std::string& que) {
  if (resultado < 0) falloDeLibgit2(que.c_str());
}

Commit commitDe(const git_object* objeto, const std::string& nombre) {
  git_object* pelado = nullptr;
  comprobar(git_object_peel(&pelado, objeto, GIT_OBJECT_COMMIT), nombre);
  return Commit(reinterpret_cast<git_commit*>(pelado));
}

Commit resolver(git_repository* repo, const std::string& nombre) {
  git_object* objeto = nullptr;
  comprobar(git_revparse_single(&objeto, repo, nombre.c_str()), nombre);
  const Objeto hallado(objeto);
  return commitDe(hallado.get(), nombre);
}

// The two commits compared: a range as git reads it, or two revisions.
std::pair<Commit, Commit> extremos(git_repository* repo, const std::string& desde, const std::string& hasta) {
  if (!hasta.empty()) return {resolver(repo, desde), resolver(repo, hasta)};
  git_revspec rango;
  comprobar(git_revparse(&rango, repo, desde.c_str()), desde);
  const Objeto de(rango.from), a(rango.to);
  if (!a) throw std::runtime_error(desde + ": a range names two revisions, A...B or A..B");
  Commit viejo = commitDe(de.get(), desde), nuevo = commitDe(a.get(), desde);
  if (rango.flags & GIT_REVSPEC_MERGE_BASE) {
    git_oid base;
    comprobar(git_merge_base(&base, repo, git_commit_id(viejo.get()), git_commit_id(nuevo.get())), desde);
    git_commit* commit = nullptr;
    comprobar(git_commit_lookup(&commit, repo, &base), desde);
    viejo.reset(commit);
  }
  return {std::move(viejo), std::move(nuevo)};
}

bool marcado(git_repository* repo, git_attr_options* opciones, const char* ruta, const std::string& driver) {
  for (const char* atributo : {"diff", "merge"}) {
    const char* valor = nullptr;
    comprobar(git_attr_get_ext(&valor, repo, opciones, ruta, atributo), ruta);
    if (git_attr_value(valor) == GIT_ATTR_VALUE_STRING && driver == valor) return true;
  }
  return false;
}

// A side's bytes, and whether git sees them as binary.
std::string contenido(git_repository* repo, const git_diff_file& lado, bool& binario) {
  if (!(lado.flags & GIT_DIFF_FLAG_EXISTS)) return {};
  git_blob* blob = nullptr;
  comprobar(git_blob_lookup(&blob, repo, &lado.id), lado.path);
  const Blob hallado(blob);
  binario = binario || git_blob_is_binary(blob);
  return {static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<std::size_t>(git_blob_rawsize(blob))};
}

std::string hexadecimal(const git_commit* commit) {
  char texto[GIT_OID_HEXSZ + 1];
  git_oid_tostr(texto, sizeof texto, git_commit_id(commit));
  return texto;
}

}  // namespace

Comparadas archivosCambiados(std::string desde, std::string hasta, const std::vector<std::string>& rutas,
                       const std::string& driver, const std::function<void(ArchivoCambiado&)>& tomar) {
  usarLibgit2();
  git_repository* abierto = nullptr;
  comprobar(git_repository_open_ext(&abierto, ".", 0, nullptr), ".");
  const Repositorio repo(abierto);
  // "A..B" given as one revision is A against B.
  if (hasta.empty() && desde.find("...") == std::string::npos && desde.find("..") != std::string::npos) {
    hasta = desde.substr(desde.find("..") + 2);
    desde = desde.substr(0, desde.find(".."));
  }
  const auto [viejo, nuevo] = extremos(repo.get(), desde, hasta);
  git_tree *arbolViejo = nullptr, *arbolNuevo = nullptr;
  comprobar(git_commit_tree(&arbolViejo, viejo.get()), desde);
  const Arbol av(arbolViejo);
  comprobar(git_commit_tree(&arbolNuevo, nuevo.get()), hasta.empty() ? desde : hasta);
  const Arbol an(arbolNuevo);

  git_diff_options opciones = GIT_DIFF_OPTIONS_INIT;
  std::vector<char*> caminos;
  for (const std::string& r : rutas) caminos.push_back(const_cast<char*>(r.c_str()));
  opciones.pathspec = {caminos.data(), caminos.size()};
  git_diff* hecha = nullptr;
  comprobar(git_diff_tree_to_tree(&hecha, repo.get(), arbolViejo, arbolNuevo, &opciones), "diff");
  const Diferencia diff(hecha);
  git_diff_find_options similares = GIT_DIFF_FIND_OPTIONS_INIT;
  similares.flags = GIT_DIFF_FIND_RENAMES;
  comprobar(git_diff_find_similar(diff.get(), &similares), "diff");

  // Which files are maps: the newer revision's attributes, not the
  // working tree's.
  git_attr_options atributos = GIT_ATTR_OPTIONS_INIT;
  atributos.flags = GIT_ATTR_CHECK_INDEX_ONLY | GIT_ATTR_CHECK_INCLUDE_COMMIT;
  git_oid_cpy(&atributos.attr_commit_id, git_commit_id(nuevo.get()));

  for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
    // Links and submodules hold no map.
    const auto archivo = [](const git_diff_file& f) {
      return !(f.flags & GIT_DIFF_FLAG_EXISTS) || f.mode == GIT_FILEMODE_BLOB || f.mode == GIT_FILEMODE_BLOB_EXECUTABLE;
    };
    if (!archivo(d->old_file) || !archivo(d->new_file)) continue;
    const char* ruta = d->new_file.path ? d->new_file.path : d->old_file.path;
    if (rutas.empty() && !marcado(repo.get(), &atributos, ruta, driver)) continue;
    ArchivoCambiado c{Estado::cambiado, d->old_file.path, d->new_file.path, {}, {}, false};
    switch (d->status) {
      case GIT_DELTA_ADDED: c.estado = Estado::anadido; break;
      case GIT_DELTA_DELETED: c.estado = Estado::borrado; break;
      case GIT_DELTA_RENAMED: c.estado = Estado::renombrado; break;
      default: break;
    }
    c.viejo = contenido(repo.get(), d->old_file, c.binario);
    c.nuevo = contenido(repo.get(), d->new_file, c.binario);
    tomar(c);
  }
  return {hexadecimal(viejo.get()), hexadecimal(nuevo.get())};
}
