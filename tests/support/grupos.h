// Memory and task cgroups the tests make, to try runs in a container's
// limits.
#ifndef QUINDREL_TESTS_GRUPOS_H
#define QUINDREL_TESTS_GRUPOS_H

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A cgroup of `controlador` ("memory" or "pids") made under this process's
// own: its folder, and the name of its limit file; empty where none can be
// made here.
struct Grupo {
  std::string carpeta, limite;
};

inline Grupo grupoNuevo(const std::string& nombre, const std::string& controlador = "memory") {
  const std::string limiteV1 = controlador == "memory" ? "memory.limit_in_bytes" : controlador + ".max";
  std::ifstream grupos("/proc/self/cgroup");
  for (std::string linea; std::getline(grupos, linea);) {
    const std::size_t a = linea.find(':'), b = linea.find(':', a + 1);
    const std::string controladores = linea.substr(a + 1, b - a - 1), ruta = linea.substr(b + 1);
    Grupo g;
    if (controladores == controlador) {
      g = {"/sys/fs/cgroup/" + controlador + ruta + "/" + nombre, limiteV1};
    } else if (controladores.empty() && linea.compare(0, a, "0") == 0 &&
               std::ifstream("/sys/fs/cgroup/cgroup.controllers")) {
      g = {"/sys/fs/cgroup" + ruta + "/" + nombre, controlador + ".max"};
    } else {
      continue;
    }
    if (mkdir(g.carpeta.c_str(), 0755) == 0 && std::ifstream(g.carpeta + "/" + g.limite)) return g;
    rmdir(g.carpeta.c_str());
  }
  return {};
}

#endif
