// The save and load windows take the main window's place until "Aceptar".
// Each shows the next window before hiding its own, so that the event loop
// never finds every window hidden and ends.
#include "aviso.h"
#include "ventana.h"
#include "mapfile/mapfile.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

static void pasarA(Fl_Window* siguiente, Fl_Window* actual) {
  siguiente->show();
  actual->hide();
}

void cb_Guardar(Fl_Button*, void*) { pasarA(ventanaGuardar, ventanaPrincipal); }

void cb_Cargar(Fl_Button*, void*) { pasarA(ventanaCargar, ventanaPrincipal); }

// What interrupted saves left beside the map loaded last, once the user
// was told of it, and that map as the system names it: a save that
// succeeds under that name removes them.
static std::vector<Resto> restosAvisados;
static std::string mapaConRestos;

static std::string caminoReal(const char* nombre) {
  char real[PATH_MAX];
  return ::realpath(nombre, real) ? real : "";
}

// A save that fails keeps the save window, so the user can name another file
// instead of losing the circuit.
void cb_Aceptar(Fl_Button*, void*) {
  if (const Resultado guardado = guardarCircuito(filename->value()); !guardado) {
    avisarFallo(filename->value(), guardado);
    return;
  }
  if (!restosAvisados.empty() && caminoReal(filename->value()) == mapaConRestos) {
    quitarRestos(restosAvisados);
    restosAvisados.clear();
  }
  pasarA(ventanaPrincipal, ventanaGuardar);
}

// A load tells what interrupted saves of the map left beside it, before
// the circuit shows, since the circuit may be a mix of two maps.
void cb_Aceptar1(Fl_Button*, void*) {
  cargarCircuito(filenameC->value());
  restosAvisados = restosDe(filenameC->value());
  mapaConRestos = caminoReal(filenameC->value());
  if (!restosAvisados.empty()) avisarRestos(filenameC->value(), restosAvisados);
  pasarA(ventanaPrincipal, ventanaCargar);
}
