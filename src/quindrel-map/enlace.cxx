// The command's side of the module that holds libgit2 (cambios/modulo.h):
// each of its functions loads the module on first use, beside the
// command's own folder as built and as installed, and calls it there.
#include "cambios/modulo.h"
#include "comun/fallo.h"
#include "comun/idioma.h"

#include <dlfcn.h>

namespace {

const FuncionesDeGit& git() {
  // Once a run, whichever thread asks first; a failure is told each time asked.
  static const FuncionesDeGit* const funciones = [] {
    const std::string camino = junto(QUINDREL_MODULO_GIT);
    void* modulo = camino.empty() ? nullptr : dlopen(camino.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* motivo = camino.empty() ? "the command cannot tell where it is" : dlerror();
    const auto entrada = modulo ? reinterpret_cast<decltype(&quindrel_map_git)>(dlsym(modulo, QUINDREL_ENTRADA_GIT)) : nullptr;
    const FuncionesDeGit* halladas = entrada ? entrada() : nullptr;
    if (!halladas || halladas->version != versionDeFunciones) {
      throw Fallo{"libgit2", formato(_("cannot be loaded, and this subcommand needs it: %s"),
                                     {modulo ? camino + ": not the module of this command" : motivo})};
    }
    return halladas;
  }();
  return *funciones;
}

}  // namespace

std::vector<Cambio> diferencias(std::string_view uno, std::string_view otro, bool minimas) {
  return git().diferencias(uno, otro, minimas);
}

Mezcla mezclar(std::string_view base, std::string_view nuestra, std::string_view suya, const OpcionesMezcla& opciones) {
  return git().mezclar(base, nuestra, suya, opciones);
}

Comparadas archivosCambiados(std::string desde, std::string hasta, const std::vector<std::string>& rutas,
                             const std::string& driver, const std::function<void(ArchivoCambiado&)>& tomar,
                             const std::function<void(const Comparadas&)>& alEmpezar) {
  return git().archivosCambiados(std::move(desde), std::move(hasta), rutas, driver, tomar, alEmpezar);
}

std::optional<std::string> archivoDeCommit(const std::string& commit, const std::string& ruta) {
  return git().archivoDeCommit(commit, ruta);
}

std::optional<std::vector<bool>> marcadosEnSuArbol(const std::string& carpeta, const std::vector<std::string>& archivos,
                                                   const std::string& driver) {
  return git().marcadosEnSuArbol(carpeta, archivos, driver);
}

std::optional<std::string> configuracionDelRepositorio(const std::string& clave) {
  return git().configuracionDelRepositorio(clave);
}
