#include "filas.h"

#include "entrada.h"

#include <algorithm>

bool filaDeBaldosas(std::string_view fila) {
  return fila.size() == celdasPorFila && std::all_of(fila.begin(), fila.end(), esDigitoDeBaldosa);
}

Filas leerFilas(const std::string& nombre) {
  Filas filas;
  {
    const Cerrar archivo{abrirEntrada(nombre, maximoMapa)};
    filas.crudo = leerHasta(nombre, archivo.fd, maximoMapa);
  }
  const std::string_view leido = std::string_view(filas.crudo).substr(0, filas.crudo.find(finDeMapa));
  std::vector<std::size_t> finales;
  std::size_t lineas = 0;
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
    filas.bytes.insert(filas.bytes.end(), l.begin(), l.end());
    filas.bytes.push_back('\n');
    finales.push_back(filas.bytes.size());
  });
  if (lineas > 1 && !ultima.empty()) filas.mapa = false;
  filas.lineas.reserve(finales.size());
  std::size_t inicio = 0;
  for (const std::size_t fin : finales) {
    filas.lineas.emplace_back(filas.bytes.data() + inicio, fin - inicio);
    inicio = fin;
  }
  return filas;
}
