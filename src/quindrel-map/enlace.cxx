// The command's side of its two modules, the one that holds libgit2
// (cambios/modulo.h) and the one that holds the pictures' and Tiled maps'
// libraries (formatos/modulo.h): each of their functions loads its module
// on first use, beside the command's own folder as built and as installed,
// and calls it there.
#include "cambios/modulo.h"
#include "comun/fallo.h"
#include "comun/idioma.h"
#include "formatos/modulo.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// The functions module `camino` gives through its entry `entrada`, of the
// version the command was built with; else a Fallo naming `biblioteca`.
template <class Funciones>
const Funciones& cargar(const char* camino, const char* entrada, int version, const char* biblioteca) {
  const std::string ruta = junto(camino);
  void* modulo = ruta.empty() ? nullptr : dlopen(ruta.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* motivo = ruta.empty() ? "the command cannot tell where it is" : dlerror();
  const auto dar = modulo ? reinterpret_cast<const Funciones* (*)()>(dlsym(modulo, entrada)) : nullptr;
  const Funciones* halladas = dar ? dar() : nullptr;
  if (!halladas || halladas->version != version) {
    throw Fallo{biblioteca, formato(_("cannot be loaded, and this subcommand needs it: %s"),
                                    {modulo ? ruta + ": not the module of this command" : motivo})};
  }
  return *halladas;
}

// Once a run, whichever thread asks first; a failure is told each time asked.
const FuncionesDeGit& git() {
  static const FuncionesDeGit& funciones =
      cargar<FuncionesDeGit>(QUINDREL_MODULO_GIT, QUINDREL_ENTRADA_GIT, versionDeFunciones, "libgit2");
  return funciones;
}

// Named by its file: it holds several libraries.
const FuncionesDeFormatos& formatos() {
  static const FuncionesDeFormatos& funciones =
      cargar<FuncionesDeFormatos>(QUINDREL_MODULO_FORMATOS, QUINDREL_ENTRADA_FORMATOS, versionDeFormatos,
                                  std::strrchr(QUINDREL_MODULO_FORMATOS, '/') + 1);
  return funciones;
}

}  // namespace

std::vector<Cambio> diferenciasDeGit(std::string_view uno, std::string_view otro) {
  return git().diferenciasDeGit(uno, otro);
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

void escribirPng(Trozos& trozos, std::uint32_t ancho, std::uint32_t alto,
                 const std::function<void(const PonerFila&)>& producir, const std::vector<Rgb>& masColores) {
  formatos().escribirPng(trozos, ancho, alto, producir, masColores);
}

std::string pngDelConjunto() { return formatos().pngDelConjunto(); }

std::string textoTmx(std::size_t filas, const ConjuntoEscrito& conjunto) { return formatos().textoTmx(filas, conjunto); }

void importar(const std::string& entrada, const std::string& salida, const Importacion& como) {
  formatos().importar(entrada, salida, como);
}

MapaLeido leerTiled(const std::string& nombre) { return formatos().leerTiled(nombre); }
