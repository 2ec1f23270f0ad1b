// Editing the circuit: the list's lines are the rows of the map. Changing the
// list from here never runs its callback; only a click in it does.
#include "fila.h"
#include "ventana.h"

#include <FL/fl_draw.H>

void cb_circuito(Fl_Browser*, void*) {
  // With no row selected there is no text, which empties the field.
  text->value(circuito->text(circuito->value()));
}

void cb_A(Fl_Button*, void*) {
  if (!filaCompleta()) return;
  circuito->add(text->value());
  text->value("");
}

void cb_Borrar(Fl_Button*, void*) { circuito->remove(circuito->value()); }

// Whether the list draws `nueva` at least as wide as `vieja`: the list
// keeps the width of its widest line, so a line that narrows in place would
// leave a horizontal scrollbar that the line's removal takes away.
static bool noMasEstrecha(const char* nueva, const char* vieja) {
  fl_font(circuito->textfont(), circuito->textsize());
  return fl_width(nueva) >= fl_width(vieja);
}

// Line n comes to hold the field's text, every other line as it was, and no
// row is selected after. Setting the text where it stands does that at
// once; inserting the new row and removing the old would search half the
// list for line n twice. Only where the row narrows does the list need the
// old line removed: the new row goes in at the end, moves in front of the
// old one, and the old one goes.
void cb_Modificar(Fl_Button*, void*) {
  const int seleccionada = circuito->value();
  if (seleccionada == 0 || !filaCompleta()) return;
  if (noMasEstrecha(text->value(), circuito->text(seleccionada))) {
    circuito->text(seleccionada, text->value());
    circuito->deselect();
    return;
  }
  circuito->add(text->value());
  circuito->move(seleccionada, circuito->size());
  circuito->remove(seleccionada + 1);
}

void cb_Nuevo(Fl_Button*, void*) {
  circuito->clear();
  text->value("");
}
