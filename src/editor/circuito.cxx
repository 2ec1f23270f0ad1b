// Editing the circuit: the list's lines are the rows of the map. Changing the
// list from here never runs its callback; only a click in it does.
#include "fila.h"
#include "ventana.h"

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

// Replaces the selected row in place: the new row goes in at the end, moves
// in front of the old one, and the old one goes. No row is selected after.
void cb_Modificar(Fl_Button*, void*) {
  const int seleccionada = circuito->value();
  if (seleccionada == 0 || !filaCompleta()) return;
  circuito->add(text->value());
  circuito->move(seleccionada, circuito->size());
  circuito->remove(seleccionada + 1);
}

void cb_Nuevo(Fl_Button*, void*) {
  circuito->clear();
  text->value("");
}
