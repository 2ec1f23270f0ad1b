/*
 * Hands the command a static table of the module's functions, whose order must match the fields of
 * FuncionesDeGit.
 */
#include "modulo.h"

extern "C" __attribute__((visibility("default"))) const FuncionesDeGit* quindrel_map_git() {
  static const FuncionesDeGit funciones{versionDeFunciones, &diferenciasDeGit, &mezclar,
                                        &archivosCambiados, &archivoDeCommit,  &marcadosEnSuArbol,
                                        &configuracionDelRepositorio};
  return &funciones;
}
