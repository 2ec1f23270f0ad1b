// render: a circuit as a picture, streamed a pixel row at a time.
#include "ordenes.h"

#include "comun/celdas.h"
#include "comun/entrada.h"
#include "comun/opciones.h"
#include "png/indexado.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

struct OpcionesRender {
  std::string mapa, salida, filas, escala;
};

int escalaDe(const std::string& texto) {
  if (texto.empty()) return 1;
  const auto escala = numero(texto, 1, 8);
  if (!escala) throw Fallo{conValor("--scale", texto), _("not a whole number from 1 to 8")};
  return static_cast<int>(*escala);
}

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

// Rows `filas` (1-based, inclusive; all by default) of `mapa`, drawn as a
// PNG at `escala` pixels a pixel into `salida`.
void dibujar(const std::string& mapa, const std::string& salida,
             std::optional<std::pair<std::size_t, std::size_t>> filas, int escala) {
  const Cerrar archivo{abrirEntrada(mapa, maximoMapa)};
  noSobreLoLeido(salida);
  if (!extension(salida).empty() && extension(salida) != ".png") throw Fallo{salida, _("a picture's name ends in .png")};
  noAUnaTerminal(salida, "-o");
  // With rows named, the map is read once, and no further than the last
  // of them; whole, it is counted first, for the picture's height.
  const std::size_t total = filas ? 0 : contarFilas(mapa, archivo.fd);
  if (!filas && total == 0) throw Fallo{mapa, _("the circuit is empty: there is nothing to draw")};
  const auto [primera, ultima] = filas.value_or(std::make_pair(std::size_t{1}, total));
  const auto fuera = [&, primera = primera, ultima = ultima](std::size_t hay) {
    if (hay == 0) return Fallo{mapa, _("the circuit is empty: there is nothing to draw")};
    return Fallo{mapa, formato(segun(hay, "rows %s:%s are outside the circuit, which has %s row",
                                     "rows %s:%s are outside the circuit, which has %s rows"),
                               {std::to_string(primera), std::to_string(ultima), cifras(hay)})};
  };
  const std::size_t altoFila = static_cast<std::size_t>(altoBaldosa) * static_cast<std::size_t>(escala);
  const std::size_t alto = (ultima - primera + 1) * altoFila;
  if (alto > altoMaximoPng) {
    // The hint must work as given: rows past the circuit are refused as
    // such first, which takes counting them.
    if (filas) {
      const std::size_t hay = contarFilas(mapa, archivo.fd);
      if (ultima > hay) throw fuera(hay);
    }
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
                    avisarDeFila(mapa, fila, k, linea, _("drawn as the unknown cell"), filas ? &avisos : nullptr);
                    const std::string_view celdas = fila.substr(0, celdasPorFila);
                    for (int y = 0; y < altoBaldosa; ++y) {
                      std::fill(indices.begin(), indices.end(), transparente);
                      for (std::size_t c = 0; c < celdas.size(); ++c) {
                        const unsigned char* pixel = &indicesDe(celdas[c])[static_cast<std::size_t>(y) * anchoBaldosa];
                        unsigned char* destino = indices.data() + c * anchoBaldosa * static_cast<std::size_t>(escala);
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
                  if (vistas < ultima) throw fuera(vistas);
                  std::fputs(avisos.c_str(), stderr);
                });
  });
}

}  // namespace

Orden prepararRender(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesRender>();
  CLI::App* render = app.add_subcommand("render", _("Draw a circuit as a PNG picture."));
  render->add_option(N_("MAP"), opciones->mapa, _("The map file; - reads standard input"))->required()->type_name("");
  render->add_option("-o,--output", opciones->salida, _("The PNG file to write; - writes standard output"))
      ->required()
      ->type_name("FILE");
  render->add_option("--rows", opciones->filas, _("Only rows FIRST to LAST, counted from 1"))->type_name("FIRST:LAST");
  render->add_option("--scale", opciones->escala, _("Pixels per tile pixel, 1 to 8 (default 1)"))->type_name("N");
  return {render, [opciones] {
            faltaEntradaOSalida("render", opciones->mapa, _("a map file to read"), opciones->salida);
            dibujar(opciones->mapa, opciones->salida, rango(opciones->filas), escalaDe(opciones->escala));
            return 0;
          }};
}
