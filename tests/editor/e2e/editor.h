// The real editor on the private X server, driven by clicks and keys.
#ifndef QUINDREL_TESTS_E2E_EDITOR_H
#define QUINDREL_TESTS_E2E_EDITOR_H

// gtest goes first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "support/xdriver.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

extern const char* const tituloPrincipal;

// Centres of the main window's buttons, as a person aims at them.
struct Punto {
  int x, y;
};
Punto centroDe(const std::string& etiqueta);

// Height of one line of the toolkit's default font on the test display: the
// height of a circuit line, and of a button label's line.
int altoDeLinea();

class EditorEnMarcha : public ::testing::Test {
 protected:
  // Starts the editor in its folder (a fresh one unless made already) and
  // waits for its main window.
  void arrancar(const std::vector<std::string>& argumentos = {});
  // The same with the editor running as the unprivileged user nobody, for
  // whom file modes count (the tests run as root, for whom they do not).
  void arrancarComoNadie();
  // A fresh folder for the test's files, that every user may enter.
  void crearCarpeta();
  // Ends the editor as a user does, unless the test ended it: asks every
  // shown window to close (the window system's close request) and expects
  // exit status 0. Then fails the test on any line of the editor's stderr
  // that does not start as one of `lineasPermitidas` (a sanitizer's report,
  // a warning), printing them.
  void acabar();
  void TearDown() override;

  void clic(const std::string& etiqueta) {
    const Punto p = centroDe(etiqueta);
    xd::clic(principal, p.x, p.y);
  }
  // A click in the row field, which takes the keyboard focus there.
  void clicEnFila() {
    const Punto p = centroDe("fila");
    xd::clic(principal, p.x, p.y);
  }
  // The row field's text, read back through the clipboard.
  std::string fila() {
    const Punto p = centroDe("fila");
    return xd::copiarCampo(principal, p.x, p.y);
  }
  // How many lines of the circuit list, from the top, show text.
  int lineasEnLista();
  // Clicks the middle of line k of the circuit list once the list shows
  // `mostradas` lines: the list takes no click on a line it has not drawn.
  void clicEnLinea(int k, int mostradas);
  // Whether the row field, or the name field of the save or load window,
  // shows any text: ink in more columns than the text cursor takes.
  bool filaMuestraTexto();
  bool nombreMuestraTexto(Window ventana);
  static bool muestraTexto(Window ventana, int x, int y, int ancho, int alto);
  // Clicks these tiles, then "Añadir".
  void anadirFila(const std::vector<const char*>& baldosas);
  // Clicks the main window's "Guardar" or "Cargar" and waits for that window.
  Window abrir(const char* boton);
  // Types `nombre` over whatever the window's name field holds.
  void nombrar(Window ventana, const std::string& nombre);
  void aceptar(Window ventana);
  // The bytes of a file in the folder, once there are any.
  std::string esperarArchivo(const std::string& nombre);
  // The circuit as saved through the save window under `nombre`.
  std::string guardar(const std::string& nombre);
  // Loads the map `nombre` through the load window and waits for the main
  // window to come back, which it does once the load is done.
  void cargar(const std::string& nombre, double segundos = 30);
  // The toolkit makes a new X window each time a window is shown again.
  bool principalDeVuelta(double segundos = 10) {
    return (principal = xd::buscarVentana(tituloPrincipal, segundos)) != 0;
  }
  std::string enCarpeta(const std::string& nombre) const { return carpeta + "/" + nombre; }

  // Waits for the main window of the program just started.
  void esperarPrincipal();

  xd::Programa programa;
  std::vector<std::string> lineasPermitidas;
  std::string carpeta;
  Window principal = 0;
};

#endif
