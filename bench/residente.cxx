/*
 * Loads a map into the running editor through its load window and divides the growth in resident
 * memory by the rows loaded. Both readings come from one process, so what it already held
 * beforehand cancels out.
 */
#include "residente.h"

#include "comun.h"
#include "support/xdriver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Turns the VmRSS line's kB into bytes, so 2048 gives 2097152; without such a line the result is
// -1.
long residente(int pid) {
  std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
  std::string linea;
  while (std::getline(estado, linea))
    if (linea.rfind("VmRSS:", 0) == 0) return std::atol(linea.c_str() + 6) * 1024;
  return -1;
}

}  // namespace

double bytesPorFila(int filas) {
  const std::string nombre = mapa(filas).substr(carpeta.size() + 1);
  xd::Programa editor = xd::arrancar({}, carpeta);
  const char* titulo = "QuindrelMapGenerator ";
  Window principal = xd::buscarVentana(titulo);
  if (!principal) return -1;
  xd::alcanzar(principal);
  const long antes = residente(editor.pid);
  xd::clic(principal, 482, 147);  // "Cargar"
  const Window cargar = xd::buscarVentana("Cargar");
  xd::clic(cargar, 237, 40);
  xd::escribir(cargar, nombre);
  xd::clic(cargar, 435, 40);  // "Aceptar"
  principal = xd::buscarVentana(titulo, 120);
  xd::alcanzar(principal);
  const long despues = residente(editor.pid);
  xd::pedirCierre(principal);
  xd::esperarFin(editor);
  std::remove(editor.salidaDeErrores.c_str());
  return static_cast<double>(despues - antes) / filas;
}
