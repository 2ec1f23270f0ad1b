// This folder is a module of its own, quindrel-map-git.so, which alone
// links libgit2 (and what libgit2 links: TLS, SSH, Kerberos, ...): the
// command loads it on the first call that needs git's diff, merge or
// repositories (enlace.cxx), so that its other runs start without them.
// The module's one entry gives the functions of diferencias.h, mezcla.h
// and revisiones.h, which the command's own functions of those names call.
#ifndef QUINDREL_MAPA_MODULO_H
#define QUINDREL_MAPA_MODULO_H

#include "diferencias.h"
#include "mezcla.h"
#include "revisiones.h"

struct FuncionesDeGit {
  int version;  // the module and the command are built together; this says they were
  decltype(&::diferenciasDeGit) diferenciasDeGit;
  decltype(&::mezclar) mezclar;
  decltype(&::archivosCambiados) archivosCambiados;
  decltype(&::archivoDeCommit) archivoDeCommit;
  decltype(&::marcadosEnSuArbol) marcadosEnSuArbol;
  decltype(&::configuracionDelRepositorio) configuracionDelRepositorio;
};
constexpr int versionDeFunciones = 2;

// The module's entry, found with dlsym.
#define QUINDREL_ENTRADA_GIT "quindrel_map_git"
extern "C" const FuncionesDeGit* quindrel_map_git();

#endif
