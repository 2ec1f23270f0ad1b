#include "ediciones.h"

#include "comun.h"
#include "editor/ventana.h"
#include "mapfile/mapfile.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

namespace {

// From before the event to after the X server has drawn what it caused.
double hastaVerlo(void (*accion)(int, int), int x, int y) {
  return cronometrar([&] {
    accion(x, y);
    Fl::flush();
    XSync(fl_display, False);
  });
}

void pulsarEn(int x, int y) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = ventanaPrincipal->x() + x;
  Fl::e_y_root = ventanaPrincipal->y() + y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_clicks = 0;
  Fl::e_is_click = 1;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, ventanaPrincipal);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, ventanaPrincipal);
}

// The middle of line k of the list, when the line at the top is `arriba`.
int alturaDeLinea(int k, int arriba) {
  fl_font(circuito->textfont(), circuito->textsize());
  const int alto = fl_height();
  return circuito->y() + Fl::box_dy(circuito->box()) + (k - arriba) * alto + alto / 2;
}

void cargarYVer(const std::string& nombre) {
  cargarCircuito(nombre.c_str());
  Fl::flush();
  XSync(fl_display, False);
}

const int xLista = 377;
const int xBotones = 232, yAnadir = 92, yBorrar = 142, yModificar = 197;

}  // namespace

double edicionMasLenta(const std::string& nombre, double& suelo) {
  ventanaPrincipal->show();
  ventanaPrincipal->wait_for_expose();
  std::vector<double> peores(6, 0), arrastres, busquedas;
  const auto anotar = [&](int cual, double t) { peores[cual] = std::max(peores[cual], t); };
  for (int i = 0; i < (pequeno ? 1 : 5); ++i) {
    cargarYVer(nombre);
    const int n = circuito->size(), medio = n / 2;
    anotar(0, hastaVerlo(pulsarEn, xLista, alturaDeLinea(2, 1)));

    cargarYVer(nombre);
    // The user drags the scrollbar to the middle: the list's own walk.
    arrastres.push_back(cronometrar([&] {
      circuito->topline(medio);
      Fl::flush();
      XSync(fl_display, False);
    }));
    anotar(1, hastaVerlo(pulsarEn, xLista, alturaDeLinea(medio, medio)));
    text->value("555555");
    anotar(3, hastaVerlo(pulsarEn, xBotones, yModificar));
    pulsarEn(xLista, alturaDeLinea(medio, medio));
    anotar(4, hastaVerlo(pulsarEn, xBotones, yBorrar));
    pulsarEn(xLista, alturaDeLinea(medio, medio));
    anotar(5, hastaVerlo(pulsarEn, xBotones, yAnadir));

    cargarYVer(nombre);
    circuito->bottomline(n);
    Fl::flush();
    anotar(2, hastaVerlo(pulsarEn, xLista, alturaDeLinea(n, circuito->topline())));
    // The list's own search for a line's number from its first line.
    circuito->text(1);
    busquedas.push_back(cronometrar([&] { circuito->text(medio); }));
  }
  ventanaPrincipal->hide();
  Fl::flush();  // gone from the screen before the real editor's window is looked for
  suelo = mediana(arrastres) + mediana(busquedas);
  return *std::max_element(peores.begin(), peores.end());
}
