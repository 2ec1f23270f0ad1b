// The tile palette appends its digit to the row being composed; "X" empties it.
#include "fila.h"
#include "ventana.h"
#include "nucleo/reglas.h"

#include <string>

static void anadirBaldosa(char digito) {
  if (caracteresEnFila() >= static_cast<int>(celdasPorFila)) return;
  std::string fila(text->value(), text->size());  // a pasted NUL stays
  fila += digito;
  text->value(fila.data(), static_cast<int>(fila.size()));
}

void cb_Baldosa(Fl_Button*, void*) { anadirBaldosa('1'); }
void cb_Agujero(Fl_Button*, void*) { anadirBaldosa('2'); }
void cb_Bola(Fl_Button*, void*) { anadirBaldosa('3'); }
void cb_Meta(Fl_Button*, void*) { anadirBaldosa('4'); }
void cb_Salto(Fl_Button*, void*) { anadirBaldosa('5'); }
void cb_Cambio(Fl_Button*, void*) { anadirBaldosa('6'); }
void cb_Cambio1(Fl_Button*, void*) { anadirBaldosa('7'); }
// A map stores a tile only as its digit, so the broken floor needs one no
// other tile uses.
void cb_Baldosa1(Fl_Button*, void*) { anadirBaldosa('8'); }
void cb_Bola1(Fl_Button*, void*) { anadirBaldosa('9'); }
void cb_Bola2(Fl_Button*, void*) { anadirBaldosa('0'); }

void cb_X(Fl_Button*, void*) { text->value(""); }
