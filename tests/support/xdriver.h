// Drives the real editor as a person would: starts it, finds its windows by
// title, clicks and types through XTest, reads the screen back.
#ifndef QUINDREL_TESTS_XDRIVER_H
#define QUINDREL_TESTS_XDRIVER_H

#include "archivos.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace xd {

struct Programa {
  int pid = -1;
  std::string salidaDeErrores;  // file receiving the program's stderr
};

// Starts the editor with these arguments (after argv[0]) in folder `carpeta`,
// under the program name `argv0` (the executable's path when empty).
Programa arrancar(const std::vector<std::string>& argumentos, const std::string& carpeta = ".",
                  const std::string& argv0 = "");
// Runs a command that starts the editor (for instance under another user).
Programa arrancarOrden(const std::vector<std::string>& orden, const std::string& carpeta = ".");
// The editor's executable.
const char* ejecutable();
// Exit status (128 + the signal when a signal ended it), or -1 if it has not
// ended within the time; it is then killed unless `matar` is false.
int esperarFin(Programa& programa, double segundos = 10, bool matar = true);
// Sends the window system's close request (WM_DELETE_WINDOW) to the window,
// on the test display or on `otra`.
void pedirCierre(Window ventana, Display* otra = nullptr);
// The same to every shown top-level window.
void cerrarVentanas();

Display* pantalla();  // one connection per test process
// Windows come and go while the tests look at them: a request about one that
// has just gone is no failure. Set when the connection opens.
void ignorarErroresX();

// The shown top-level window with this exact title, or 0 after the time.
// The editor's first window can take half a minute under the sanitizers on
// a busy machine; a window that is there is found at once whatever the wait.
Window buscarVentana(const std::string& titulo, double segundos = 30);
// The same on another display.
Window buscarVentanaEn(Display* otra, const std::string& titulo, double segundos = 30);
// A shown dialog that stands over `padre` (a toolkit alert has no title).
Window buscarDialogo(Window padre, double segundos = 10);
bool ventanaVisible(Window ventana);
std::string titulo(Window ventana);
void tamano(Window ventana, int& ancho, int& alto);

void clic(Window ventana, int x, int y);
void pulsar(Window ventana, unsigned long keysym, unsigned long modificador = 0);
void escribir(Window ventana, const std::string& ascii);
// Maps `keysym` to a spare keycode, so letters outside the keymap can be typed.
void pulsarLetra(Window ventana, unsigned long keysym);

// Packed 0xRRGGBB pixels, row by row.
std::vector<unsigned long> pixeles(Window ventana, int x, int y, int ancho, int alto);

// Text of the CLIPBOARD selection, "" when nobody holds it; throws when its
// owner does not answer.
std::string portapapeles();
// Puts these bytes, exactly, into the CLIPBOARD (served by xclip) for the
// editor to paste.
void ponerEnPortapapeles(const std::string& bytes);
// Clicks the field at (x, y), selects all its text and copies it: its text,
// or "" when the editor, once caught up, has copied nothing.
std::string copiarCampo(Window ventana, int x, int y);

// Returns once the editor has handled every event sent to `ventana` before:
// it asks through the drag-and-drop protocol, whose answer the toolkit sends
// as it handles the question, in order. Throws when no answer comes.
void alcanzar(Window ventana, double segundos = 10);

// Repeats `condicion` until it holds or the time runs out.
template <class F>
bool esperar(F condicion, double segundos = 5);
void dormir(double segundos);

}  // namespace xd

template <class F>
bool xd::esperar(F condicion, double segundos) {
  for (int i = 0; i < segundos * 50; ++i) {
    if (condicion()) return true;
    dormir(0.02);
  }
  return condicion();
}

#endif
