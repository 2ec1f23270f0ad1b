/*
 * Turns a list of changes between two sets of rows into hunks, then into diff text or a
 * side-by-side picture. bloques cuts the list into Bloque ranges, which escribirBloques prints
 * directly and renglones flattens into one Renglon per drawn line. dibujoDeCambios checks the
 * height first, then returns a function that paints those lines pixel row by pixel row. A Bloque
 * holds positions in the change list, not copies, so later steps must get the same list bloques
 * got. That list must be in row order, with equal rows between neighbouring changes, because the
 * steps walk both sides in lockstep.
 */
#include "comparacion.h"

#include "comun/color.h"
#include "comun/fallo.h"
#include "comun/opciones.h"
#include "comun/salida.h"
#include "png/cifras.h"
#include "png/indexado.h"

#include <algorithm>

std::string_view comparable(const Filas& filas, const std::string& nombre) {
  // A text of exactly mayorTexto bytes still passes.
  if (filas.texto().size() > mayorTexto) throw Fallo{nombre, _("larger than 1023 MiB, the most git compares as text")};
  return filas.texto();
}

std::size_t filasDeContexto(const std::string& pedido) {
  if (pedido.empty()) return 3;
  // The upper limit of 2^40 keeps the doubled context in bloques far from wrapping round.
  const std::optional<std::size_t> filas = numero(pedido, 0, std::size_t{1} << 40);
  // This tests whether a number was read, not its value, so "0" is accepted and means no context
  // at all.
  if (!filas) throw Fallo{conValor("-U", pedido), _("not a whole number of rows, 0 or more")};
  return *filas;
}

// `filasViejas` must be the old side's full row count: with less than the end of the last change,
// the unsigned subtraction for `despues` would wrap.
std::vector<Bloque> bloques(const std::vector<Cambio>& cambios, std::size_t filasViejas, std::size_t contexto) {
  std::vector<Bloque> hechos;
  for (std::size_t k = 0; k < cambios.size();) {
    std::size_t ultimo = k;
    // Two changes join when the equal rows between them would all be context of one or the other.
    // With context 3, a change ending before row 12 joins one at row 18 (gap 6), but one at row 19
    // (gap 7) starts a new hunk.
    while (ultimo + 1 < cambios.size() &&
           cambios[ultimo + 1].a - (cambios[ultimo].a + cambios[ultimo].enA) <= 2 * contexto) {
      ++ultimo;
    }
    const Cambio& p = cambios[k];
    const Cambio& u = cambios[ultimo];
    // Context is cut short at the start and end of the old rows. The same `antes` and `despues`
    // serve the new side, since the rows around a hunk are equal on both; a change at row 1 with
    // context 3 gets one row before it.
    const std::size_t antes = std::min(p.a, contexto);
    const std::size_t despues = std::min(filasViejas - (u.a + u.enA), contexto);
    hechos.push_back({k, ultimo, p.a - antes, u.a + u.enA + despues, p.b - antes, u.b + u.enB + despues});
    k = ultimo + 1;
  }
  return hechos;
}

Cuentas contarCambios(const std::vector<Cambio>& cambios) {
  Cuentas c;
  for (const Cambio& k : cambios) {
    // Five old rows replaced by three new ones count as 3 changed and 2 removed; renglones pairs
    // them the same way, so the counts agree with the picture.
    const std::size_t pares = std::min(k.enA, k.enB);
    c.cambiadas += pares;
    c.quitadas += k.enA - pares;
    c.anadidas += k.enB - pares;
  }
  return c;
}

std::vector<Renglon> renglones(const Filas& viejo, const Filas& nuevo, const std::vector<Cambio>& cambios,
                               const std::vector<Bloque>& hechos) {
  // The rows of a change as one text, to tell a block removed from the
  // same block added elsewhere.
  const auto texto = [](const Filas& f, std::size_t desde, std::size_t cuantas) {
    std::string t;
    for (std::size_t i = desde; i < desde + cuantas; ++i) t.append(f.lineas[i]);
    return t;
  };
  // Both flags are indexed by change, and are settled over the whole list before any row is
  // produced, because the two halves of a move may lie in different hunks and in either order.
  std::vector<bool> movidaDesde(cambios.size()), movidaHacia(cambios.size());
  for (std::size_t k = 0; k < cambios.size(); ++k) {
    const Cambio& quitado = cambios[k];
    // Only a pure removal can be the source of a move; a change that also adds rows is shown as
    // paired rows instead.
    if (quitado.enB != 0 || quitado.enA < filasDeMovida) continue;
    const std::string bloque = texto(viejo, quitado.a, quitado.enA);
    for (std::size_t j = 0; j < cambios.size(); ++j) {
      const Cambio& anadido = cambios[j];
      // An addition already claimed is skipped, so a block removed twice but added once gives one
      // move and one plain removal. The row counts are compared before the text is built, which
      // spares most of the copying.
      if (movidaHacia[j] || anadido.enA != 0 || anadido.enB != quitado.enA || texto(nuevo, anadido.b, anadido.enB) != bloque) continue;
      movidaDesde[k] = movidaHacia[j] = true;
      break;
    }
  }
  std::vector<Renglon> r;
  for (const Bloque& h : hechos) {
    if (!r.empty()) r.push_back({Tipo::hueco, 0, 0});
    std::size_t a = h.a0, b = h.b0;
    const auto iguales = [&](std::size_t hasta) {
      for (; a < hasta; ++a, ++b) r.push_back({Tipo::igual, a, b});
    };
    for (std::size_t k = h.primero; k <= h.ultimo; ++k) {
      const Cambio& c = cambios[k];
      // Equal rows advance `a` and `b` together, so reaching c.a also brings `b` to c.b. The pairs
      // and leftovers below then leave both just past the change, ready for the next equal run.
      iguales(c.a);
      const std::size_t pares = std::min(c.enA, c.enB);
      for (std::size_t i = 0; i < pares; ++i) r.push_back({Tipo::cambiada, a++, b++});
      // At most one of these two loops runs, as the pairs used up the shorter side. The 0 stored
      // for the absent side is a filler, not a row number, so readers must look at `tipo` first.
      for (; a < c.a + c.enA; ++a) r.push_back({movidaDesde[k] ? Tipo::movidaDesde : Tipo::quitada, a, 0});
      for (; b < c.b + c.enB; ++b) r.push_back({movidaHacia[k] ? Tipo::movidaHacia : Tipo::anadida, 0, b});
    }
    iguales(h.a1);
  }
  return r;
}

namespace {

constexpr int escalaCifra = 2;
// The distance from one character to the next: its width plus one blank column, both enlarged.
constexpr int pasoCifra = (anchoCifra + 1) * escalaCifra;
constexpr int margen = 4;
constexpr int anchoMarca = 8;
constexpr int anchoCircuito = static_cast<int>(celdasPorFila) * anchoBaldosa;

// These are palette indexes, not colour values; the pixel buffer holds one such byte per pixel.
struct Colores {
  unsigned char fondo, cifra, quitada, anadida, cambiada, movida;
};

// Writes `texto` (digits and signs) right-aligned to end at `fin`, pixel
// row `y`.
void escribirTexto(std::vector<unsigned char>& linea, int fin, const std::string& texto, int y, unsigned char color) {
  const int fila = (y - (altoBaldosa - altoCifra * escalaCifra) / 2) / escalaCifra;
  // The first test can't be left to `fila`: division truncates towards zero, so one pixel above
  // the text would give -1 / 2 = 0 and draw the top row of the digits too early.
  if (y < (altoBaldosa - altoCifra * escalaCifra) / 2 || fila >= altoCifra) return;
  // Adding escalaCifra drops the blank column after the last character, so the text ends right at
  // `fin`. Nothing checks the left edge: the caller must leave room for the whole text.
  int x0 = fin - static_cast<int>(texto.size()) * pasoCifra + escalaCifra;
  for (const char c : texto) {
    for (int x = 0; x < anchoCifra * escalaCifra; ++x) {
      if (pixelDeCaracter(c, x / escalaCifra, fila)) linea[static_cast<std::size_t>(x0 + x)] = color;
    }
    x0 += pasoCifra;
  }
}

void baldosas(std::vector<unsigned char>& linea, int x0, std::string_view fila, int y) {
  // The row's LF is no cell; a short row leaves its last cells empty.
  const std::string_view celdas = fila.substr(0, std::min(fila.size() - 1, celdasPorFila));
  for (std::size_t c = 0; c < celdas.size(); ++c) {
    const unsigned char* pixel = &indicesDe(celdas[c])[static_cast<std::size_t>(y) * anchoBaldosa];
    std::copy_n(pixel, anchoBaldosa, linea.begin() + x0 + static_cast<std::ptrdiff_t>(c) * anchoBaldosa);
  }
}

// In a changed row, the cells that differ from the other side's are
// underlined in the mark's colour, the bottom rows of their pixels.
constexpr int altoDeSubrayado = 2;

void subrayarCeldasCambiadas(std::vector<unsigned char>& linea, int x0, std::string_view una, std::string_view otra,
                             unsigned char color) {
  const auto celda = [](std::string_view fila, std::size_t c) {
    return c + 1 < fila.size() ? fila[c] : '\n';  // a short row has no cell there; the LF is none
  };
  for (std::size_t c = 0; c < celdasPorFila; ++c) {
    // Comparing "ab" with "abc" gives the LF against 'c' in the third cell, so the mark appears on
    // both sides, even under the empty cell.
    if (celda(una, c) == celda(otra, c)) continue;
    std::fill_n(linea.begin() + x0 + static_cast<std::ptrdiff_t>(c) * anchoBaldosa, anchoBaldosa, color);
  }
}

}  // namespace

namespace {

// A hunk's range as diff -u writes it: an empty one names the row before.
std::string rango(std::size_t inicio, std::size_t cuantas) {
  if (cuantas == 0) return std::to_string(inicio) + ",0";
  // `inicio` counts from 0 and the output from 1: start 4 gives "5" for one row, "5,3" for three
  // and "4,0" for none.
  if (cuantas == 1) return std::to_string(inicio + 1);
  return std::to_string(inicio + 1) + "," + std::to_string(cuantas);
}

}  // namespace

void escribirBloques(const Lineas& a, const Lineas& b,
                     const std::vector<Cambio>& cambios, const std::vector<Bloque>& hechos,
                     const std::function<void(std::string_view)>& escribir, bool color) {
  const auto lineas = [&](std::string_view signo, const Lineas& de, std::size_t desde, std::size_t hasta) {
    const char* tinta = !color || signo == " " ? "" : signo == "-" ? colorQuitada : colorAnadida;
    for (std::size_t i = desde; i < hasta; ++i) {
      const bool conFin = !de[i].empty() && de[i].back() == '\n';
      escribir(tinta);
      escribir(signo);
      // `conFin` counts as 1 or 0 here, so the LF is cut off only if present and the colour can be
      // reset before the line ends.
      escribir(de[i].substr(0, de[i].size() - conFin));
      if (*tinta) escribir(sinColor);
      escribir(conFin ? "\n" : "\n\\ No newline at end of file\n");
    }
  };
  for (const Bloque& h : hechos) {
    const std::string cabecera = "@@ -" + rango(h.a0, h.a1 - h.a0) + " +" + rango(h.b0, h.b1 - h.b0) + " @@";
    escribir(color ? colorBloque + cabecera + sinColor + "\n" : cabecera + "\n");
    // `k0` is the first old row not yet written. Context is taken from the old side alone, since
    // those rows are the same in both.
    std::size_t k0 = h.a0;
    for (std::size_t k = h.primero; k <= h.ultimo; ++k) {
      const Cambio& c = cambios[k];
      lineas(" ", a, k0, c.a);
      lineas("-", a, c.a, c.a + c.enA);
      lineas("+", b, c.b, c.b + c.enB);
      k0 = c.a + c.enA;
    }
    lineas(" ", a, k0, h.a1);
  }
}

// The rows the picture of `hechos` draws: each hunk's, and a gap between two.
std::size_t renglonesDe(const std::vector<Cambio>& cambios, const std::vector<Bloque>& hechos) {
  std::size_t n = hechos.empty() ? 0 : hechos.size() - 1;
  for (const Bloque& h : hechos) {
    n += h.a1 - h.a0;
    // Old rows are already counted in a1 - a0, so only surplus new ones are added: 2 old and 5 new
    // give 2 + 3 = 5. This must match what renglones produces, as the height limit is judged by
    // it.
    for (std::size_t k = h.primero; k <= h.ultimo; ++k) n += cambios[k].enB - std::min(cambios[k].enA, cambios[k].enB);
  }
  return n;
}

std::function<void(Trozos&)> dibujoDeCambios(const std::string& dibujo, const Filas& viejo, const Filas& nuevo,
                                              const std::vector<Cambio>& cambios, std::size_t filasViejas,
                                              std::size_t contexto) {
  const std::vector<Bloque> hechos = bloques(cambios, filasViejas, contexto);
  const std::size_t masFilas = altoMaximoPng / altoBaldosa;
  const auto cabe = [&](std::size_t c) { return renglonesDe(cambios, bloques(cambios, filasViejas, c)) <= masFilas; };
  if (!cabe(contexto)) {
    const std::string alto = cifras(renglonesDe(cambios, hechos) * altoBaldosa);
    if (!cabe(0)) {
      throw Fallo{dibujo, formato(_("the picture would be %s pixels tall, more than the 1000000 most PNG readers "
                                      "take, and its changed rows alone are too many, even with -U 0"),
                                    {alto})};
    }
    // More context never draws fewer rows: the most that fits, by halves.
    std::size_t desde = 0, hasta = contexto;
    // `desde` always fits and `hasta` never does, so when they are neighbours `desde` is the
    // largest that fits. From 10 with 6 as the most: 5 fits, 7 does not, 6 fits, and the answer is
    // 6.
    while (hasta - desde > 1) {
      const std::size_t medio = desde + (hasta - desde) / 2;
      (cabe(medio) ? desde : hasta) = medio;
    }
    throw Fallo{dibujo, formato(_("the picture would be %s pixels tall, more than the 1000000 most PNG readers "
                                    "take; show fewer rows around each change, e.g. -U %s"),
                                  {alto, std::to_string(desde)})};
  }
  std::vector<Renglon> r = renglones(viejo, nuevo, cambios, hechos);
  const std::size_t alto = r.size() * altoBaldosa;
  const std::size_t mayor = std::max(viejo.lineas.size(), nuevo.lineas.size());
  // The larger side sets the width of both margins, so the highest row number has room on either
  // side.
  const int anchoNumero = static_cast<int>(std::to_string(mayor).size()) * pasoCifra + margen;
  const int xViejo = anchoNumero + margen;
  const int xMarca = xViejo + anchoCircuito + margen;
  const int xNuevo = xMarca + anchoMarca + margen;
  const int ancho = xNuevo + anchoCircuito + margen + anchoNumero;
  const unsigned char primero = primerColorAnadido();
  // The indexes run in the same order as the colours in `mas` below; the two lists must change
  // together.
  const Colores color{primero,
                      static_cast<unsigned char>(primero + 1),
                      static_cast<unsigned char>(primero + 2),
                      static_cast<unsigned char>(primero + 3),
                      static_cast<unsigned char>(primero + 4),
                      static_cast<unsigned char>(primero + 5)};
  // The layout and the rows are held by value because this function runs after the locals are
  // gone.
  return [=, r = std::move(r), &viejo, &nuevo](Trozos& trozos) {
    const std::vector<Rgb> mas = {{48, 48, 48}, {235, 235, 235}, {220, 50, 47}, {64, 180, 70}, {240, 170, 20}, {40, 110, 220}};
    escribirPng(trozos, static_cast<std::uint32_t>(ancho), static_cast<std::uint32_t>(alto),
                [&](const PonerFila& poner) {
                  std::vector<unsigned char> linea(static_cast<std::size_t>(ancho));
                  for (const Renglon& g : r) {
                    const bool conViejo = g.tipo != Tipo::anadida && g.tipo != Tipo::movidaHacia && g.tipo != Tipo::hueco;
                    const bool conNuevo = g.tipo != Tipo::quitada && g.tipo != Tipo::movidaDesde && g.tipo != Tipo::hueco;
                    // Each mark has a sign as well as a colour, for a reader
                    // who does not tell red from green, and for grey prints.
                    const auto [marca, signo] = g.tipo == Tipo::quitada       ? std::pair{color.quitada, "-"}
                                                : g.tipo == Tipo::anadida     ? std::pair{color.anadida, "+"}
                                                : g.tipo == Tipo::cambiada    ? std::pair{color.cambiada, "~"}
                                                : g.tipo == Tipo::movidaDesde ? std::pair{color.movida, ">"}
                                                : g.tipo == Tipo::movidaHacia ? std::pair{color.movida, "<"}
                                                                              : std::pair{color.fondo, ""};
                    for (int y = 0; y < altoBaldosa; ++y) {
                      // One buffer serves all pixel rows, so it is cleared each time or the
                      // previous row would show through.
                      std::fill(linea.begin(), linea.end(), color.fondo);
                      if (conViejo) {
                        baldosas(linea, xViejo, viejo.lineas[g.viejo], y);
                        escribirTexto(linea, anchoNumero - margen, std::to_string(g.viejo + 1), y, color.cifra);
                      }
                      if (conNuevo) {
                        baldosas(linea, xNuevo, nuevo.lineas[g.nuevo], y);
                        escribirTexto(linea, ancho - margen, std::to_string(g.nuevo + 1), y, color.cifra);
                      }
                      // This comes after the tiles because it paints over their bottom pixels.
                      if (g.tipo == Tipo::cambiada && y >= altoBaldosa - altoDeSubrayado) {
                        for (const int x0 : {xViejo, xNuevo})
                          subrayarCeldasCambiadas(linea, x0, viejo.lineas[g.viejo], nuevo.lineas[g.nuevo], color.cambiada);
                      }
                      std::fill_n(linea.begin() + xMarca, anchoMarca, marca);
                      // The sign is drawn in the background colour on top of the filled bar, so it
                      // looks cut out; a gap line has a background bar and no sign, and stays
                      // blank.
                      escribirTexto(linea, xMarca + anchoMarca - 1, signo, y, color.fondo);
                      poner(linea.data());
                    }
                  }
                },
                mas);
  };
}

