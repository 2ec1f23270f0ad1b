#include "lineas.h"
#include "mapfile.h"
#include "../editor/ventana.h"

#include <cstdio>

// Reads the whole file, or reports that it could not (missing, a folder, no
// permission, a read error).
static bool leerArchivo(const char* nombre, std::string& bytes) {
  std::FILE* archivo = std::fopen(nombre, "rb");
  if (!archivo) return false;
  char bloque[1 << 16];
  std::size_t leidos;
  while ((leidos = std::fread(bloque, 1, sizeof bloque, archivo)) > 0) bytes.append(bloque, leidos);
  const bool leido = !std::ferror(archivo);
  std::fclose(archivo);
  return leido;
}

void cargarCircuito(const char* nombre) {
  circuito->clear();
  std::string bytes;
  if (nombre[0] == '\0' || !leerArchivo(nombre, bytes)) return;
  std::string fila;  // the list takes NUL-terminated text
  partirEnLineas(bytes, [&fila](std::string_view linea) {
    fila.assign(linea);
    circuito->add(fila.c_str());
  });
  circuito->remove(1);  // the count line, never read as a number
  circuito->remove(circuito->size());
}
