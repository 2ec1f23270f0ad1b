// The save and load windows take the main window's place until "Aceptar".
// Each shows the next window before hiding its own, so that the event loop
// never finds every window hidden and ends.
#include "aviso.h"
#include "ventana.h"
#include "mapfile/mapfile.h"

static void pasarA(Fl_Window* siguiente, Fl_Window* actual) {
  siguiente->show();
  actual->hide();
}

void cb_Guardar(Fl_Button*, void*) { pasarA(ventanaGuardar, ventanaPrincipal); }

void cb_Cargar(Fl_Button*, void*) { pasarA(ventanaCargar, ventanaPrincipal); }

// A save that fails keeps the save window, so the user can name another file
// instead of losing the circuit.
void cb_Aceptar(Fl_Button*, void*) {
  if (const Resultado guardado = guardarCircuito(filename->value()); !guardado) {
    avisarFallo(filename->value(), guardado);
    return;
  }
  pasarA(ventanaPrincipal, ventanaGuardar);
}

void cb_Aceptar1(Fl_Button*, void*) {
  cargarCircuito(filenameC->value());
  pasarA(ventanaPrincipal, ventanaCargar);
}
