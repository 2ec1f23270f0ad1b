/*
 * Cuts a map file's bytes into its count line and its rows, so that rows can be compared as views
 * into one block of text. A Filas holds the bytes in crudo, and partir fills lineas from them,
 * pointing straight into crudo when every row ends in LF and into a rebuilt copy in bytes
 * otherwise. The free functions work on text the caller holds and keep no state.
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
  const std::string_view leido = std::string_view(crudo).substr(0, crudo.find(finDeMapa));
  // The rows: every line but the count line and the last, which is a row
  // only once another follows it. Handed with how each ended.
  const auto cadaFila = [&](const auto& fila) {
    std::size_t numero = 0;
    cortarLineas(leido, true, [&](std::string_view l, Corte corte) {
      if (++numero == 1) {
        cuenta = static_cast<std::size_t>(l.data() - leido.data()) + l.size() + bytesDelFin(corte);
        finDeCuenta = corte;
      } else if (corte != Corte::fin) {
        fila(l, corte);
      }
    });
  };
  // Room for a row a line end: the list is never moved as it fills.
  lineas.inicios.reserve(static_cast<std::size_t>(std::count_if(
      leido.begin(), leido.end(), [](char c) { return c == '\n' || c == '\0'; })) + 1);
  bool soloLf = true;
  std::size_t fin = 0;
  cadaFila([&](std::string_view l, Corte corte) {
    soloLf = soloLf && corte == Corte::lf;
    lineas.inicios.push_back(static_cast<std::uint32_t>(l.data() - leido.data()));
    fin = static_cast<std::size_t>(l.data() - leido.data()) + l.size() + 1;
  });
  if (lineas.inicios.empty()) return;
  if (soloLf) {
    // Each row is followed by its LF in the file itself.
    const std::uint32_t primera = lineas.inicios.front();
    // Offsets become relative to the first row: in "2\n111111\n222222\n" the rows begin at 2 and
    // 9, kept as 0 and 7, with 14 as the closing end.
    for (std::uint32_t& inicio : lineas.inicios) inicio -= primera;
    lineas.inicios.push_back(static_cast<std::uint32_t>(fin - primera));
    lineas.texto = leido.substr(primera, fin - primera);
    return;
  }
  // Some row ends in CR LF or NUL, so the text is rebuilt. The size is summed first: bytes is
  // allocated once and p stays good throughout the copy.
  std::size_t total = 0;
  cadaFila([&](std::string_view l, Corte) { total += l.size() + 1; });
  bytes.resize(total);
  char* p = bytes.data();
  std::size_t k = 0;
  cadaFila([&](std::string_view l, Corte) {
    lineas.inicios[k++] = static_cast<std::uint32_t>(p - bytes.data());
    p = std::copy(l.begin(), l.end(), p);
    *p++ = '\n';
  });
  lineas.inicios.push_back(static_cast<std::uint32_t>(total));
  lineas.texto = {bytes.data(), total};
}

Lineas lineasDe(std::string_view texto) {
  Lineas lineas{texto, {}};
  lineas.inicios.reserve(static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n')) + 2);
  for (std::size_t desde = 0; desde < texto.size();) {
    lineas.inicios.push_back(static_cast<std::uint32_t>(desde));
    const std::size_t lf = texto.find('\n', desde);
    desde = lf == std::string_view::npos ? texto.size() : lf + 1;
  }
  // The closing end gives operator[] the last line's length: "a\nb" makes 0, 2, 3, two lines;
  // empty text makes a lone 0, no line.
  lineas.inicios.push_back(static_cast<std::uint32_t>(texto.size()));
  return lineas;
}

std::size_t lineaDeCuenta(std::string_view bytes) {
  const std::size_t cifras = std::min(bytes.find_first_not_of("0123456789"), bytes.size());
  if (cifras == 0 || cifras > maxCaracteresLinea) return 0;
  // A CR counts only with its LF: "12\r\n" gives 4, "12\n" gives 3, "12" and "12\rx" give 0.
  const std::string_view fin = bytes.substr(cifras, 2);
  if (fin.rfind("\r\n", 0) == 0) return cifras + 2;
  if (!fin.empty() && (fin[0] == '\n' || fin[0] == '\0')) return cifras + 1;
  return 0;
}

std::size_t filasQueLee(std::string_view cuerpo) {
  std::size_t filas = 0;
  cortarLineas(cuerpo.substr(0, cuerpo.find(finDeMapa)), true, [&](std::string_view, Corte corte) {
    if (corte != Corte::fin) ++filas;
  });
  return filas;
}
