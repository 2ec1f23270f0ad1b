/*
 * Checks one row and words at most two warnings, one for the first bad character within the six
 * cells and one for the bytes beyond them. Both go through one lambda, which either prints or
 * appends to the caller's text.
 */
#include "celdas.h"
#include "caracteres.h"
#include "fallo.h"
#include "filas.h"
#include "idioma.h"

void avisarDeFila(const std::string& mapa, std::string_view fila, std::size_t numero,
                  std::size_t linea, const char* como, std::string* guardados) {
  // Nearly every row is six tile digits: its place is worded only for a warning.
  if (filaDeBaldosas(fila)) return;
  const std::string donde = mapa + ":" + std::to_string(linea);
  const auto avisar = [&](const std::string& texto) {
    if (guardados) {
      *guardados += aviso(donde, texto);
    } else {
      ::avisar(donde, texto);
    }
  };
  const std::string_view celdas = fila.substr(0, celdasPorFila);
  const std::size_t mala = celdas.find_first_not_of(digitosDeBaldosa);
  if (mala != std::string_view::npos) {
    // The whole row is passed, not `celdas`: a two-byte character starting at the sixth byte would
    // be cut in half there.
    avisar(formato(_("row %s, column %s: %s is no tile digit; %s"),
                   {std::to_string(numero), std::to_string(columnaDe(fila, mala)), mostrarCaracter(fila, mala), _(como)}));
  }
  if (fila.size() > celdasPorFila) {
    avisar(formato(unByteCadaCaracter(fila) ? _("%s; those past the sixth are left out")
                                            : _("%s; the bytes past the sixth are left out"),
                   {largoDeFila(std::to_string(numero), fila)}));
  }
}
