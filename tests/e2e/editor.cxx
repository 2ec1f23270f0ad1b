/*
 * Starts and ends the editor around each end-to-end test, and tells the tests where to click.
 * arrancar makes a fresh folder under /tmp, launches the program with it and keeps the main window
 * that appears; TearDown ends the program and removes what the run left. centroDe maps a label to
 * a fixed point, so a moved widget needs its entry changed here.
 */
#include "editor.h"

#include <map>
#include <stdexcept>

const char* const tituloPrincipal = "QuindrelMapGenerator ";

Punto centroDe(const std::string& etiqueta) {
  static const std::map<std::string, Punto> centros = {
      {"Baldosa", {95, 42}},       {"Agujero", {95, 92}},
      {"Bola azul", {97, 142}},    {"Meta", {97, 187}},
      {"Salto", {97, 232}},        {"Cambio a derecha", {97, 277}},
      {"Cambio a izquierda", {97, 322}}, {"Baldosa rota", {97, 372}},
      {"Bola verde", {97, 422}},   {"Bola roja", {97, 472}},
      {"fila", {232, 42}},         {"A\xC3\xB1" "adir", {232, 92}},
      {"Borrar", {232, 142}},      {"Modificar", {232, 197}},
      {"Guardar", {482, 92}},      {"Cargar", {482, 147}},
      {"Nuevo", {482, 42}},        {"X", {292, 42}},
      {"Aceptar", {435, 40}},      {"Filename:", {237, 40}},
  };
  const auto encontrado = centros.find(etiqueta);
  if (encontrado == centros.end()) throw std::invalid_argument("no widget " + etiqueta);
  return encontrado->second;
}

void EditorEnMarcha::arrancar(const std::vector<std::string>& argumentos) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char plantilla[] = "/tmp/quindrel-e2e-XXXXXX";
  if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp failed");
  carpeta = plantilla;
  programa = xd::arrancar(argumentos, carpeta);
  principal = xd::buscarVentana(tituloPrincipal);
  if (!principal)
    throw std::runtime_error("the main window did not appear; the program said: " +
                             xd::leerArchivo(programa.salidaDeErrores));
}

void EditorEnMarcha::TearDown() {
  // arrancar can throw midway, so each step checks that there is something to undo. The program
  // ends before its folder goes.
  if (programa.pid > 0) xd::esperarFin(programa, 0);
  if (!carpeta.empty()) std::system(("rm -rf '" + carpeta + "'").c_str());
  if (!programa.salidaDeErrores.empty()) std::remove(programa.salidaDeErrores.c_str());
}
