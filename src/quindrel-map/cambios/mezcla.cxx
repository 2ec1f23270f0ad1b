/*
 * Runs a three-way merge through libgit2 and returns its text without copying it. mezclar points
 * the inputs and labels at the caller's memory, maps the options to libgit2's, and holds the C
 * locale just for the merge call.
 */
#include "mezcla.h"

#include "libgit2.h"

#include <git2/merge.h>

#include <locale.h>

#include <cstdint>

namespace {

// libgit2 tells letters and digits apart, where it joins conflicts, by the
// C library's ctype, which follows the locale: a merge must come out as
// git's, whatever the user's locale.
struct EnLocaleC {
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  // uselocale switches the calling thread alone. If newlocale fails, the merge runs in the current
  // locale.
  locale_t antes = c ? uselocale(c) : nullptr;
  ~EnLocaleC() {
    if (!c) return;
    uselocale(antes);
    freelocale(c);
  }
};

git_merge_file_input entrada(std::string_view texto) {
  git_merge_file_input e = GIT_MERGE_FILE_INPUT_INIT;
  e.ptr = texto.data();
  e.size = texto.size();
  return e;
}

}  // namespace

Mezcla mezclar(std::string_view base, std::string_view nuestra, std::string_view suya, const OpcionesMezcla& o) {
  usarLibgit2();
  const git_merge_file_input entradas[] = {entrada(base), entrada(nuestra), entrada(suya)};
  git_merge_file_options opciones = GIT_MERGE_FILE_OPTIONS_INIT;
  opciones.ancestor_label = o.base.c_str();
  opciones.our_label = o.nuestra.c_str();
  opciones.their_label = o.suya.c_str();
  // What `git merge-file` asks of the same engine.
  constexpr std::uint32_t estilos[] = {0u, GIT_MERGE_FILE_STYLE_DIFF3, GIT_MERGE_FILE_STYLE_ZDIFF3};
  // Indexed by Estilo's values, so the table must keep the enum's order, as favores must keep
  // Favor's.
  opciones.flags = static_cast<std::uint32_t>(GIT_MERGE_FILE_SIMPLIFY_ALNUM) | estilos[static_cast<int>(o.estilo)];
  opciones.marker_size = static_cast<unsigned short>(o.marcador);
  constexpr git_merge_file_favor_t favores[] = {GIT_MERGE_FILE_FAVOR_NORMAL, GIT_MERGE_FILE_FAVOR_OURS,
                                                GIT_MERGE_FILE_FAVOR_THEIRS, GIT_MERGE_FILE_FAVOR_UNION};
  opciones.favor = favores[static_cast<int>(o.favor)];
  // Owned before the merge runs, so the throw below releases it too.
  const std::shared_ptr<git_merge_file_result> resultado(new git_merge_file_result{}, [](git_merge_file_result* r) {
    git_merge_file_result_free(r);
    delete r;
  });
  {
    const EnLocaleC enC;
    if (const int fallo = git_merge_file(resultado.get(), &entradas[0], &entradas[1], &entradas[2], &opciones); fallo < 0) {
      falloDeLibgit2(fallo, "merge");
    }
  }
  Mezcla mezcla;
  mezcla.texto = {resultado->ptr ? resultado->ptr : "", resultado->len};
  mezcla.conflictos = resultado->automergeable == 0;
  // Sharing ownership keeps the bytes under texto alive for as long as a copy of the Mezcla
  // exists.
  mezcla.dueno = resultado;
  return mezcla;
}
