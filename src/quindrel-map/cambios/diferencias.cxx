#include "diferencias.h"

#include "libgit2.h"

#include <git2/diff.h>

namespace {

// With no context, each hunk libgit2 reports is one change. An empty side
// names the line before it, as in a unified diff.
int anotar(const git_diff_delta*, const git_diff_hunk* trozo, void* cambios) {
  const auto desde = [](int inicio, int lineas) {
    return static_cast<std::size_t>(lineas == 0 ? inicio : inicio - 1);
  };
  static_cast<std::vector<Cambio>*>(cambios)->push_back(
      {desde(trozo->old_start, trozo->old_lines), static_cast<std::size_t>(trozo->old_lines),
       desde(trozo->new_start, trozo->new_lines), static_cast<std::size_t>(trozo->new_lines)});
  return 0;
}

}  // namespace

std::vector<Cambio> diferenciasDeGit(std::string_view uno, std::string_view otro) {
  usarLibgit2();
  git_diff_options opciones = GIT_DIFF_OPTIONS_INIT;
  opciones.context_lines = 0;
  opciones.interhunk_lines = 0;
  // Without FORCE_TEXT a NUL byte makes the texts binary, with no lines.
  opciones.flags = GIT_DIFF_FORCE_TEXT | GIT_DIFF_INDENT_HEURISTIC;
  std::vector<Cambio> cambios;
  if (const int fallo = git_diff_buffers(uno.data(), uno.size(), nullptr, otro.data(), otro.size(), nullptr, &opciones,
                                         nullptr, nullptr, anotar, nullptr, &cambios);
      fallo < 0) {
    falloDeLibgit2(fallo, "diff");
  }
  return cambios;
}
