#include "filas.h"

#include "entrada.h"

#include <algorithm>

Filas::Filas(const std::string& nombre) {
  Filas& filas = *this;
  {
    const Cerrar archivo{abrirEntrada(nombre, maximoMapa)};
    crudo = leerHasta(nombre, archivo.fd, maximoMapa);
  }
  const std::string_view leido = std::string_view(filas.crudo).substr(0, filas.crudo.find(finDeMapa));
  std::size_t lineas = 0;
  bool soloLf = true;
  std::string_view ultima;
  cortarLineas(leido, true, [&](std::string_view l, Corte corte) {
    ++lineas;
    if (corte == Corte::largo || corte == Corte::nul) filas.mapa = false;
    if (lineas == 1) {
      filas.cuenta = static_cast<std::size_t>(l.data() - leido.data()) + l.size() +
                     (corte == Corte::crlf ? 2 : corte == Corte::lf || corte == Corte::nul ? 1 : 0);
      filas.finDeCuenta = corte;
      return;
    }
    // A line is a row once another follows it: the last one never is.
    if (corte == Corte::fin) {
      ultima = l;
      return;
    }
    if (!filaDeBaldosas(l)) filas.mapa = false;
    if (corte != Corte::lf) soloLf = false;
    filas.lineas.push_back(l);
  });
  if (lineas > 1 && !ultima.empty()) filas.mapa = false;
  if (soloLf) {
    // Each row is followed by its LF in the file itself.
    for (std::string_view& fila : filas.lineas) fila = {fila.data(), fila.size() + 1};
    return;
  }
  std::size_t total = 0;
  for (const std::string_view fila : filas.lineas) total += fila.size() + 1;
  filas.bytes.resize(total);
  char* p = filas.bytes.data();
  for (std::string_view& fila : filas.lineas) {
    char* const inicio = p;
    p = std::copy(fila.begin(), fila.end(), p);
    *p++ = '\n';
    fila = {inicio, static_cast<std::size_t>(p - inicio)};
  }
}
