#include "indexado.h"

#include <vector>

namespace {

struct Colores {
  std::vector<Rgb> paleta;
  std::array<IndicesBaldosa, tiposDeBaldosa + 1> baldosas;  // digits 0 to 9, then the unknown cell
};

unsigned char indiceDe(std::vector<Rgb>& paleta, const unsigned char* rgb) {
  for (std::size_t i = 1; i < paleta.size(); ++i) {
    if (paleta[i].rojo == rgb[0] && paleta[i].verde == rgb[1] && paleta[i].azul == rgb[2]) {
      return static_cast<unsigned char>(i);
    }
  }
  paleta.push_back({rgb[0], rgb[1], rgb[2]});
  return static_cast<unsigned char>(paleta.size() - 1);
}

// The palette in the order the colours first appear, tile by tile in digit
// order: the same every time, so the same map gives the same bytes.
Colores hacerColores() {
  Colores colores;
  colores.paleta.push_back({0, 0, 0});  // transparent
  for (int b = 0; b <= tiposDeBaldosa; ++b) {
    const PixelesBaldosa& rgb = b < tiposDeBaldosa ? pixelesDeDigito(digitosDeBaldosa[b]) : idata_desconocida;
    for (std::size_t p = 0; p < colores.baldosas[b].size(); ++p) {
      colores.baldosas[b][p] = indiceDe(colores.paleta, &rgb[3 * p]);
    }
  }
  return colores;
}

const Colores& colores() {
  static const Colores hechos = hacerColores();
  return hechos;
}

}  // namespace

const IndicesBaldosa& indicesDe(char c) {
  return colores().baldosas[esDigitoDeBaldosa(c) ? baldosaDeDigito(c) : tiposDeBaldosa];
}

unsigned char primerColorAnadido() { return static_cast<unsigned char>(colores().paleta.size()); }

const std::vector<Rgb>& paletaDeBaldosas() { return colores().paleta; }
