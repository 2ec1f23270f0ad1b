/*
 * Holds a map whole and cuts it into rows that lie end to end, each with an LF after it. Both
 * constructors fill `crudo` and then call partir, which points the rows into `crudo` or, when some
 * row ends otherwise, into a rebuilt copy in `bytes`. lineaDeCuenta and filasQueLee apply the line
 * rules to loose bytes without building a Filas.
 */
#include "filas.h"

#include "entrada.h"

#include <algorithm>

Filas::Filas(const std::string& nombre) {
  {
    const Cerrar archivo{abrirEntrada(nombre, maximoMapa)};
    crudo = leerTodo(nombre, archivo.fd, maximoMapa);
  }
  partir();
}

Filas::Filas(DeBytes, std::string leidos) : crudo(std::move(leidos)) { partir(); }

void Filas::partir() {
  Filas& filas = *this;
  const std::string_view leido = std::string_view(filas.crudo).substr(0, filas.crudo.find(finDeMapa));
  std::size_t lineas = 0;
  bool soloLf = true;
  // Room for a row a line end: the list is never moved as it fills.
  filas.lineas.reserve(static_cast<std::size_t>(std::count_if(
      leido.begin(), leido.end(), [](char c) { return c == '\n' || c == '\0'; })));
  cortarLineas(leido, true, [&](std::string_view l, Corte corte) {
    ++lineas;
    if (lineas == 1) {
      // The offset of the line, its length and its end: "12" with CR LF gives 0 + 2 + 2 = 4.
      filas.cuenta = static_cast<std::size_t>(l.data() - leido.data()) + l.size() + bytesDelFin(corte);
      filas.finDeCuenta = corte;
      return;
    }
    // A line is a row once another follows it: the last one never is.
    if (corte == Corte::fin) return;
    // One row ended by anything but LF is enough to need the copy, since texto() spans from the
    // first row to the last in one piece.
    if (corte != Corte::lf) soloLf = false;
    filas.lineas.push_back(l);
  });
  if (soloLf) {
    // Each row is followed by its LF in the file itself.
    for (std::string_view& fila : filas.lineas) fila = {fila.data(), fila.size() + 1};
    return;
  }
  std::size_t total = 0;
  for (const std::string_view fila : filas.lineas) total += fila.size() + 1;
  // Sized in full before any row points into it: growing it later could move the bytes and leave
  // the views dangling.
  filas.bytes.resize(total);
  char* p = filas.bytes.data();
  for (std::string_view& fila : filas.lineas) {
    char* const inicio = p;
    p = std::copy(fila.begin(), fila.end(), p);
    *p++ = '\n';
    fila = {inicio, static_cast<std::size_t>(p - inicio)};
  }
}

std::size_t lineaDeCuenta(std::string_view bytes) {
  const std::size_t cifras = std::min(bytes.find_first_not_of("0123456789"), bytes.size());
  // Digits beyond the line limit would be cut into a further line, so they make no count line.
  if (cifras == 0 || cifras > maxCaracteresLinea) return 0;
  const std::string_view fin = bytes.substr(cifras, 2);
  if (fin.rfind("\r\n", 0) == 0) return cifras + 2;
  if (!fin.empty() && (fin[0] == '\n' || fin[0] == '\0')) return cifras + 1;
  return 0;
}

std::size_t filasQueLee(std::string_view cuerpo) {
  std::size_t filas = 0;
  cortarLineas(cuerpo.substr(0, cuerpo.find(finDeMapa)), true, [&](std::string_view, Corte corte) {
    // "000000", LF, "111111" counts one row: the second has no end.
    if (corte != Corte::fin) ++filas;
  });
  return filas;
}
