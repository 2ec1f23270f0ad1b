// render: a circuit as a picture, streamed a pixel row at a time.
#include "ordenes.h"

#include "comun/celdas.h"
#include "comun/entrada.h"
#include "comun/opciones.h"
#include "png/cifras.h"
#include "png/indexado.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The options that take a value stay as typed, an empty string meaning not given; escalaDe,
// disposicionDe and rango turn them into numbers and refuse bad ones with the command's own
// messages.
struct OpcionesRender {
  std::vector<std::string> mapas;
  std::string salida, filas, escala, columnas, caja;
  bool numeros = false;
  OpcionesDeLote lote;
};

int escalaDe(const std::string& texto) {
  if (texto.empty()) return 1;
  const auto escala = numero(texto, 1, 8);
  if (!escala) throw Fallo{conValor("--scale", texto), _("not a whole number from 1 to 8")};
  return static_cast<int>(*escala);
}

// How the rows are laid out: in `columnas` columns side by side, top to
// bottom and then the next, a gap between them, each row numbered or not.
struct Disposicion {
  std::size_t columnas = 1;
  int escala = 1;
  bool numeros = false;
  // While this is set, `columnas` and `escala` hold only their defaults until ajustar() picks
  // them, which takes the number of rows to draw.
  bool ajustar = false;  // columns and scale chosen to fill `ancho` by `alto`
  std::size_t ancho = 0, alto = 0;
};

// Between two columns, and the numbers' room, in tile pixels.
constexpr std::size_t hueco = 8;
// A digit and the blank pixel after it.
constexpr std::size_t pasoDeCifra = anchoCifra + 1;

// Width in picture pixels of one column. The room for numbers follows the digits of `ultima`, the
// highest row number drawn, so every column is equally wide: up to row 120 it is 3 * 4 + 2 = 14
// tile pixels, before scaling.
std::size_t anchoDeColumna(const Disposicion& d, std::size_t ultima) {
  const std::size_t numeros = d.numeros ? std::to_string(ultima).size() * pasoDeCifra + 2 : 0;
  return (numeros + celdasPorFila * anchoBaldosa) * static_cast<std::size_t>(d.escala);
}

// Gaps stand only between columns, so one column has none; `columnas` must be at least 1, or the
// subtraction wraps around.
std::size_t anchoDe(const Disposicion& d, std::size_t ultima) {
  return d.columnas * anchoDeColumna(d, ultima) + (d.columnas - 1) * hueco * static_cast<std::size_t>(d.escala);
}

// Rounded up, so that the last rows have a place: 10 rows in 4 columns make (10 + 3) / 4 = 3 to a
// column, the last column holding one. `columnas` must not be 0.
std::size_t filasPorColumna(std::size_t filas, std::size_t columnas) { return (filas + columnas - 1) / columnas; }

// The box's fill: the largest scale at which some number of columns fits
// the box, and the fewest columns that fit at it.
bool ajustar(Disposicion& d, std::size_t filas, std::size_t ultima) {
  // Scales are tried from the largest down and columns from one up, so the first fit is the answer
  // and stays in `d`. When nothing fits, `d.escala` ends at 0 and `d` must not be used for
  // drawing.
  for (d.escala = 8; d.escala >= 1; --d.escala) {
    for (d.columnas = 1; d.columnas <= filas; ++d.columnas) {
      // Another column only makes the picture wider, so the rest of this scale's counts cannot fit
      // either.
      if (anchoDe(d, ultima) > d.ancho) break;
      if (filasPorColumna(filas, d.columnas) * altoBaldosa * static_cast<std::size_t>(d.escala) <= d.alto) return true;
    }
  }
  return false;
}

// Checks the options once for all the maps. With --fit only the box is settled here, since the
// columns and scale depend on how many rows each map draws.
Disposicion disposicionDe(const OpcionesRender& o) {
  Disposicion d;
  d.numeros = o.numeros;
  if (!o.caja.empty()) {
    if (!o.escala.empty() || !o.columnas.empty())
      throw Fallo{"--fit", _("chooses the columns and the scale itself: give it without --columns and --scale")};
    const std::size_t x = o.caja.find('x');
    // Without an 'x', find gives npos and this reads the whole text as the width; the height is
    // then left empty, and the text is refused below.
    const auto ancho = numero(o.caja.substr(0, x), 1, altoMaximoPng);
    const auto alto = x == std::string::npos ? std::nullopt : numero(o.caja.substr(x + 1), 1, altoMaximoPng);
    if (!ancho || !alto)
      throw Fallo{conValor("--fit", o.caja), _("not WIDTHxHEIGHT, two numbers of pixels from 1, such as 800x600")};
    d.ajustar = true;
    d.ancho = *ancho;
    d.alto = *alto;
    return d;
  }
  d.escala = escalaDe(o.escala);
  if (!o.columnas.empty()) {
    const auto columnas = numero(o.columnas, 1, 10000);
    if (!columnas) throw Fallo{conValor("--columns", o.columnas), _("not a whole number from 1 to 10000")};
    d.columnas = *columnas;
  }
  return d;
}


// No text means no range, which dibujar takes as the whole circuit. "5:9" gives the pair (5, 9),
// both ends included; a lone "5" has no colon, so no last row, and is refused.
std::optional<std::pair<std::size_t, std::size_t>> rango(const std::string& texto) {
  if (texto.empty()) return std::nullopt;
  const std::size_t dos = texto.find(':');
  const std::size_t enorme = std::size_t{1} << 62;
  const auto primera = numero(texto.substr(0, dos), 1, enorme);
  const auto ultima = dos == std::string::npos ? std::nullopt : numero(texto.substr(dos + 1), 1, enorme);
  if (!primera || !ultima || *primera > *ultima) {
    throw Fallo{conValor("--rows", texto), _("not FIRST:LAST, two row numbers from 1, the first not after the last")};
  }
  return std::make_pair(*primera, *ultima);
}

// One pixel row of a circuit's row: tile row `y` of its six cells, at
// `escala`, into `destino`; cells that are not there stay transparent.
void pintarFila(std::string_view fila, int y, int escala, unsigned char* destino) {
  const std::string_view celdas = fila.substr(0, celdasPorFila);
  for (std::size_t c = 0; c < celdas.size(); ++c) {
    const unsigned char* pixel = &indicesDe(celdas[c])[static_cast<std::size_t>(y) * anchoBaldosa];
    unsigned char* celda = destino + c * anchoBaldosa * static_cast<std::size_t>(escala);
    // Widens each tile pixel to `escala` picture pixels; the callers make it as tall by writing
    // the finished pixel row `escala` times.
    for (int x = 0; x < anchoBaldosa; ++x) std::memset(celda + x * escala, pixel[x], static_cast<std::size_t>(escala));
  }
}

// Row number `numero`'s digits, right-aligned in `ancho` pixels, for tile
// row `y` (the digits stand in its middle rows).
void pintarNumero(std::size_t numero, std::size_t ancho, int y, int escala, unsigned char color, unsigned char* destino) {
  // Centres the digits in the tile's height; the pixel rows above and below them draw nothing.
  const int arriba = (altoBaldosa - altoCifra) / 2;
  if (y < arriba || y >= arriba + altoCifra) return;
  const std::string cifras = std::to_string(numero);
  // Leaves two blank tile pixels between the last digit and the cells: one from the digit's own
  // step, one from the + 1. In the 14 pixels made for row 120, at scale 1, row 7 starts at 14 - (4
  // + 1) = 9 and lights pixels from 9 to 11. `ancho` is already scaled and must have room for the
  // number's digits.
  const std::size_t x0 = ancho - (cifras.size() * pasoDeCifra + 1) * static_cast<std::size_t>(escala);
  for (std::size_t k = 0; k < cifras.size(); ++k)
    for (int x = 0; x < anchoCifra; ++x)
      if (pixelDeCaracter(cifras[k], x, y - arriba))
        std::memset(destino + x0 + (k * pasoDeCifra + static_cast<std::size_t>(x)) * static_cast<std::size_t>(escala),
                    color, static_cast<std::size_t>(escala));
}

// Rows `primera` to `ultima` laid out in columns: read first (the picture
// needs rows of every column for each of its pixel rows), then drawn.
void dibujarEnColumnas(const std::string& mapa, int fd, const std::string& salida, std::size_t primera,
                       std::size_t ultima, Disposicion d, const std::function<Fallo(std::size_t)>& fuera) {
  std::vector<std::string> filas;
  std::string avisos;
  const std::size_t vistas = recorrerFilas(mapa, fd, [&](std::string_view fila, std::size_t k, std::size_t linea) {
    // Rows before the first are passed over but still counted, so `k` remains the row's number in
    // the circuit; the answer at the end of this function stops the walk once `ultima` has been
    // kept.
    if (k < primera) return true;
    avisarDeFila(mapa, fila, k, linea, N_("drawn as the unknown cell"), &avisos);
    filas.emplace_back(fila.substr(0, celdasPorFila));
    return k < ultima;
  });
  // Comes before the warnings are printed, so a range that is refused does not also warn about its
  // rows.
  if (vistas < ultima) throw fuera(vistas);
  std::fputs(avisos.c_str(), stderr);
  // The height depends on how many rows are drawn, the numbers' room on the last one's number:
  // rows 95 to 100 are six rows, with room for three digits. `d` is this map's own copy, so the
  // fit chosen here does not reach the next map.
  if (d.ajustar && !ajustar(d, filas.size(), ultima)) {
    throw Fallo{mapa, formato(_("does not fit in %sx%s pixels at any scale and number of columns; give a larger box"),
                              {std::to_string(d.ancho), std::to_string(d.alto)})};
  }
  // More columns than rows would only add blank width: 5 columns asked for 3 rows become 3. There
  // is at least one row here, as `ultima` is 1 or more and was reached.
  d.columnas = std::min(d.columnas, filas.size());
  const std::size_t porColumna = filasPorColumna(filas.size(), d.columnas);
  const std::size_t escala = static_cast<std::size_t>(d.escala);
  const std::size_t alto = porColumna * altoBaldosa * escala, ancho = anchoDe(d, ultima);
  if (alto > altoMaximoPng || ancho > altoMaximoPng) {
    throw Fallo{mapa, formato(_("the picture would be %s by %s pixels, more than the 1000000 most PNG readers take; "
                                "draw part of it with --rows, or fit it in a box with --fit"),
                              {cifras(ancho), cifras(alto)})};
  }
  const std::size_t columna = anchoDeColumna(d, ultima);
  // What a column has beyond its cells, already scaled; 0 when rows are not numbered.
  const std::size_t numeros = columna - celdasPorFila * anchoBaldosa * escala;
  // The index that the one extra colour, handed to escribirPng below, takes in the palette.
  const unsigned char tinta = primerColorAnadido();
  escribirSalida(salida, [&](Trozos& trozos) {
    escribirPng(
        trozos, static_cast<std::uint32_t>(ancho), static_cast<std::uint32_t>(alto),
        [&](const PonerFila& poner) {
          std::vector<unsigned char> indices(ancho);
          for (std::size_t r = 0; r < porColumna; ++r) {
            for (int y = 0; y < altoBaldosa; ++y) {
              // Gaps, cells a short row lacks and unlit pixels of the numbers are not written
              // below, so without this they would keep the previous pixel row's colours.
              std::fill(indices.begin(), indices.end(), transparente);
              for (std::size_t c = 0; c < d.columnas; ++c) {
                // Rows run down a column before the next begins. With 10 rows, 3 to a column, the
                // first line across shows `k` 0, 3, 6 and 9; the second shows 1, 4 and 7, and
                // stops at 10, past the end. Later columns would be further past it still.
                const std::size_t k = c * porColumna + r;
                if (k >= filas.size()) break;
                unsigned char* inicio = indices.data() + c * (columna + hueco * escala);
                if (d.numeros) pintarNumero(primera + k, numeros, y, d.escala, tinta, inicio);
                pintarFila(filas[k], y, d.escala, inicio + numeros);
              }
              for (std::size_t vez = 0; vez < escala; ++vez) poner(indices.data());
            }
          }
        },
        d.numeros ? std::vector<Rgb>{{48, 48, 48}} : std::vector<Rgb>{});
  });
}

// Rows `filas` (1-based, inclusive; all by default) of `mapa`, drawn as a
// PNG into `salida` as `d` lays them out.
void dibujar(const std::string& mapa, const std::string& salida,
             std::optional<std::pair<std::size_t, std::size_t>> filas, const Disposicion& d) {
  const int escala = d.escala;
  const Cerrar archivo{abrirEntrada(mapa, maximoMapa)};
  noSobreLoLeido(salida);
  // A name with no extension is let through; only a different one is refused.
  if (!extension(salida).empty() && extension(salida) != ".png") throw Fallo{salida, _("a picture's name ends in .png")};
  noAUnaTerminal(salida, "-o");
  // With rows named, the map is read once, and no further than the last
  // of them; whole, it is counted first, for the picture's height.
  const std::size_t total = filas ? 0 : contarFilas(mapa, archivo.fd);
  if (!filas && total == 0) throw Fallo{mapa, _("the circuit is empty: there is nothing to draw")};
  const auto [primera, ultima] = filas.value_or(std::make_pair(std::size_t{1}, total));
  // Builds the error for a range beyond the circuit's `hay` rows and leaves the throwing to its
  // callers. The two bounds are copied by name because C++17 lambdas cannot capture structured
  // bindings directly.
  const auto fuera = [&, primera = primera, ultima = ultima](std::size_t hay) {
    if (hay == 0) return Fallo{mapa, _("the circuit is empty: there is nothing to draw")};
    return Fallo{mapa, formato(segun(hay, "rows %s:%s are outside the circuit, which has %s row",
                                     "rows %s:%s are outside the circuit, which has %s rows"),
                               {std::to_string(primera), std::to_string(ultima), cifras(hay)})};
  };
  // Side-by-side columns, numbers and --fit need the rows held in memory; a plain strip goes on
  // below and is drawn as the map is read.
  if (d.columnas > 1 || d.numeros || d.ajustar) {
    dibujarEnColumnas(mapa, archivo.fd, salida, primera, ultima, d, fuera);
    return;
  }
  const std::size_t altoFila = static_cast<std::size_t>(altoBaldosa) * static_cast<std::size_t>(escala);
  const std::size_t alto = (ultima - primera + 1) * altoFila;
  if (alto > altoMaximoPng) {
    // The hint must work as given: rows past the circuit are refused as
    // such first, which takes counting them.
    if (filas) {
      const std::size_t hay = contarFilas(mapa, archivo.fd);
      if (ultima > hay) throw fuera(hay);
    }
    // The rows that fit at this scale, counted from the first one asked for: were that 1000, a
    // range from row 5 would get the hint 5:1004.
    const std::size_t caben = altoMaximoPng / altoFila;
    const std::size_t hasta = filas ? primera + caben - 1 : std::min(total, primera + caben - 1);
    throw Fallo{mapa, formato(_("the picture would be %s pixels tall, more than the 1000000 most PNG readers take; "
                                "draw part of it, e.g. --rows %s:%s"),
                              {cifras(alto), std::to_string(primera), std::to_string(hasta)})};
  }
  const std::size_t ancho = celdasPorFila * anchoBaldosa * static_cast<std::size_t>(escala);
  escribirSalida(salida, [&](Trozos& trozos) {
    escribirPng(trozos, static_cast<std::uint32_t>(ancho), static_cast<std::uint32_t>(alto),
                [&](const PonerFila& poner) {
                  std::vector<unsigned char> indices(ancho);
                  // Rows named are drawn before the map is known to hold
                  // them all: their warnings wait for that.
                  std::string avisos;
                  const std::size_t vistas = recorrerFilas(mapa, archivo.fd, [&](std::string_view fila, std::size_t k,
                                                                                   std::size_t linea) {
                    if (k < primera) return true;
                    // A whole map was counted beforehand, so its warnings need not be held back
                    // and no string is given for them.
                    avisarDeFila(mapa, fila, k, linea, N_("drawn as the unknown cell"), filas ? &avisos : nullptr);
                    const std::string_view celdas = fila.substr(0, celdasPorFila);
                    for (int y = 0; y < altoBaldosa; ++y) {
                      std::fill(indices.begin(), indices.end(), transparente);
                      for (std::size_t c = 0; c < celdas.size(); ++c) {
                        const unsigned char* pixel = &indicesDe(celdas[c])[static_cast<std::size_t>(y) * anchoBaldosa];
                        unsigned char* destino = indices.data() + c * anchoBaldosa * static_cast<std::size_t>(escala);
                        // At scale 1 a tile's pixel row is copied as it stands, with the same
                        // result as the loop below.
                        if (escala == 1) {
                          std::memcpy(destino, pixel, anchoBaldosa);
                          continue;
                        }
                        for (int x = 0; x < anchoBaldosa; ++x) {
                          std::memset(destino + x * escala, pixel[x], static_cast<std::size_t>(escala));
                        }
                      }
                      for (int vez = 0; vez < escala; ++vez) poner(indices.data());
                    }
                    return k < ultima;
                  });
                  // Thrown inside the producer, ahead of escribirPng's own check on the number of
                  // rows, so the user reads which rows are missing and not a libpng error.
                  if (vistas < ultima) throw fuera(vistas);
                  std::fputs(avisos.c_str(), stderr);
                });
  });
}

}  // namespace

Orden prepararRender(CLI::App& app) {
  // Shared with the function returned below: CLI11 fills these fields when it parses the command
  // line, after this set-up has returned.
  auto opciones = std::make_shared<OpcionesRender>();
  CLI::App* render = app.add_subcommand("render", _("Draw a circuit as a PNG picture."));
  render->add_option(N_("MAP"), opciones->mapas, _("The map files; - reads standard input"))->required()->type_name("");
  render->add_option("-o,--output", opciones->salida, _("The PNG file to write; - writes standard output"))
      ->type_name("FILE");
  agregarOpcionesDeLote(*render, opciones->lote);
  render->add_option("--rows", opciones->filas, _("Only rows FIRST to LAST, counted from 1"))->type_name("FIRST:LAST");
  render->add_option("--scale", opciones->escala, _("Pixels per tile pixel, 1 to 8 (default 1)"))->type_name("N");
  render->add_option("--columns", opciones->columnas,
                     _("Cut the strip into N columns side by side, top to bottom and then the next"))
      ->type_name("N");
  render->add_option("--fit", opciones->caja, _("Choose the columns and the scale that fill a box of WIDTHxHEIGHT pixels best"))
      ->type_name("WxH");
  render->add_flag("--numbers", opciones->numeros, _("Number each row, left of it"));
  return {render, [opciones] {
            // Both are worked out before porMapa starts, so a bad option is refused before any map
            // is drawn.
            const auto filas = rango(opciones->filas);
            const Disposicion disposicion = disposicionDe(*opciones);
            return porMapa("render", opciones->mapas, opciones->salida, opciones->lote, ".png", _("a map file to read"),
                           [&](const std::string& mapa, const std::string& salida) {
                             dibujar(mapa, salida, filas, disposicion);
                           });
          }};
}
