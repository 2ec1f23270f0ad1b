/*
 * Drives programs from outside: they are forked, their windows are found among the root window's
 * children, and input is made with XTest. Helpers that take no display share the single connection
 * opened by the first call to pantalla(), so DISPLAY must be set by then. Clicks and keys end in
 * XSync, which proves that the server has processed them, not that the editor has; alcanzar()
 * covers that second step. Searches that run out of time return 0 and esperarFin() returns -1,
 * while broken preconditions and failed requests mostly throw std::runtime_error.
 */
#include "xdriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#ifndef QUINDREL_EJECUTABLE
#error "QUINDREL_EJECUTABLE must name the editor's executable"
#endif

namespace xd {

void dormir(double segundos) {
  // nanosleep wants whole seconds and a remainder below one second: 2.5 becomes 2 s and 500000000
  // ns.
  timespec t{static_cast<time_t>(segundos), static_cast<long>((segundos - static_cast<long>(segundos)) * 1e9)};
  nanosleep(&t, nullptr);
}

// Runs `ruta` (looked up in PATH) with `argv` in `carpeta`, its stderr to a file.
static Programa lanzar(const std::string& ruta, const std::vector<std::string>& argv,
                       const std::string& carpeta) {
  Programa programa;
  char plantilla[] = "/tmp/quindrel-stderr-XXXXXX";
  // mkstemp writes the chosen name back into `plantilla`, so the name is copied only afterwards.
  // Each run gets a file of its own, and programs running side by side do not mix their errors.
  const int errores = mkstemp(plantilla);
  if (errores < 0) throw std::runtime_error("mkstemp failed");
  programa.salidaDeErrores = plantilla;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child leaves through _exit, not exit, so it never runs handlers inherited from the test
  // process, such as terminarPortapapeles. Its codes reach the test through esperarFin: 126 for a
  // folder it cannot enter, 127 for a program it cannot run.
  if (pid == 0) {
    dup2(errores, 2);
    if (chdir(carpeta.c_str()) != 0) _exit(126);
    std::vector<char*> palabras;
    for (const std::string& a : argv) palabras.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    palabras.push_back(nullptr);
    execvp(ruta.c_str(), palabras.data());
    _exit(127);
  }
  close(errores);
  programa.pid = pid;
  return programa;
}

Programa arrancar(const std::vector<std::string>& argumentos, const std::string& carpeta,
                  const std::string& argv0) {
  // `argv0` changes just the name the program sees; the file that runs is the same either way.
  std::vector<std::string> argv{argv0.empty() ? QUINDREL_EJECUTABLE : argv0};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  return lanzar(QUINDREL_EJECUTABLE, argv, carpeta);
}

const char* ejecutable() { return QUINDREL_EJECUTABLE; }

Programa arrancarOrden(const std::vector<std::string>& orden, const std::string& carpeta) {
  // at() throws std::out_of_range for an empty command, before anything is forked.
  return lanzar(orden.at(0), orden, carpeta);
}

// Polls every 20 ms, so 10 seconds allow 500 tries. The program must not have been waited for
// already: its pid becomes -1 once it is reaped. With `matar` false a timeout leaves the pid as it
// was, and the wait can be repeated.
int esperarFin(Programa& programa, double segundos, bool matar) {
  int estado = 0;
  for (int i = 0; i < segundos * 50; ++i) {
    if (waitpid(programa.pid, &estado, WNOHANG) == programa.pid) {
      programa.pid = -1;
      // A program ended by SIGTERM (15) gives 143.
      return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    }
    dormir(0.02);
  }
  if (!matar) return -1;
  kill(programa.pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait may block; it reaps the process and leaves no zombie
  // behind.
  waitpid(programa.pid, &estado, 0);
  programa.pid = -1;
  return -1;
}

// Xlib's default handler ends the process on an error such as BadWindow. With this one, failed
// requests show up in the return values that the callers test.
static int ignorarError(Display*, XErrorEvent*) { return 0; }

void ignorarErroresX() { XSetErrorHandler(ignorarError); }

Display* pantalla() {
  // The initialiser runs once. If it throws, the static stays unset and the next call tries to
  // connect again.
  static Display* d = [] {
    Display* abierta = XOpenDisplay(nullptr);
    if (!abierta) throw std::runtime_error("cannot open the test display");
    ignorarErroresX();
    return abierta;
  }();
  return d;
}

static std::string tituloEn(Display* d, Window ventana) {
  char* nombre = nullptr;
  std::string resultado;
  // Xlib allocates the name, so it is copied before being freed; a window without a title gives
  // "".
  if (XFetchName(d, ventana, &nombre) && nombre) resultado = nombre;
  if (nombre) XFree(nombre);
  return resultado;
}

std::string titulo(Window ventana) { return tituloEn(pantalla(), ventana); }

static bool visibleEn(Display* d, Window ventana) {
  XWindowAttributes atributos;
  // IsViewable asks for more than being mapped: all ancestors must be mapped too. A window that
  // has just gone makes the call return 0 and counts as not visible.
  return XGetWindowAttributes(d, ventana, &atributos) && atributos.map_state == IsViewable;
}

bool ventanaVisible(Window ventana) { return visibleEn(pantalla(), ventana); }

// The first shown top-level window of display `d` for which `es` holds,
// waiting for it.
static Window buscarPor(Display* d, const std::function<bool(Window)>& es, double segundos) {
  // esperar() returns just a bool, so the lambda hands the window out through this variable, still
  // 0 if time runs out.
  Window encontrada = 0;
  esperar(
      [&] {
        Window r, padre, *hijos = nullptr;
        unsigned n = 0;
        // The list is a snapshot from the bottom of the stack to the top, taken afresh on each
        // try. The lowest match wins, and a window that vanishes meanwhile fails visibleEn.
        if (!XQueryTree(d, DefaultRootWindow(d), &r, &padre, &hijos, &n)) return false;
        for (unsigned i = 0; i < n && !encontrada; ++i)
          if (visibleEn(d, hijos[i]) && es(hijos[i])) encontrada = hijos[i];
        if (hijos) XFree(hijos);
        return encontrada != 0;
      },
      segundos);
  return encontrada;
}

Window buscarVentanaEn(Display* d, const std::string& buscado, double segundos) {
  return buscarPor(d, [&](Window w) { return tituloEn(d, w) == buscado; }, segundos);
}

void pedirCierre(Window ventana, Display* otra) {
  Display* d = otra ? otra : pantalla();
  XEvent cerrar{};
  cerrar.xclient.type = ClientMessage;
  cerrar.xclient.window = ventana;
  cerrar.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  cerrar.xclient.format = 32;
  cerrar.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  cerrar.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window, which decides
  // how to close. XSync then makes sure that it has left this process.
  XSendEvent(d, ventana, False, NoEventMask, &cerrar);
  XSync(d, False);
}

void cerrarVentanas() {
  Display* d = pantalla();
  Window r, padre, *hijos = nullptr;
  // Counting down from n visits 2, 1, 0 for three windows and nothing for none. The windows are
  // asked to close, not waited for.
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &r, &padre, &hijos, &n)) return;
  // Top-most first, so that a modal alert goes before the window under it.
  for (unsigned i = n; i-- > 0;)
    if (ventanaVisible(hijos[i])) pedirCierre(hijos[i]);
  if (hijos) XFree(hijos);
}

Window buscarVentana(const std::string& buscado, double segundos) {
  return buscarVentanaEn(pantalla(), buscado, segundos);
}

Window buscarDialogo(Window padre, double segundos) {
  return buscarPor(
      pantalla(),
      [&](Window w) {
        // The WM_TRANSIENT_FOR hint names the window a dialog belongs to, which identifies it
        // without a title.
        Window duena = 0;
        return XGetTransientForHint(pantalla(), w, &duena) && duena == padre;
      },
      segundos);
}

void tamano(Window ventana, int& ancho, int& alto) {
  XWindowAttributes atributos;
  if (!XGetWindowAttributes(pantalla(), ventana, &atributos))
    throw std::runtime_error("window " + std::to_string(ventana) + " is gone");
  ancho = atributos.width;
  alto = atributos.height;
}

// Where point (x, y) of the window lies on the screen.
static void enPantalla(Window ventana, int x, int y, int& rx, int& ry) {
  Window hijo;
  // XTest moves the pointer in root coordinates, hence the translation. `hijo` is required by the
  // call and not used.
  if (!XTranslateCoordinates(pantalla(), ventana, DefaultRootWindow(pantalla()), x, y, &rx, &ry, &hijo))
    throw std::runtime_error("window " + std::to_string(ventana) + " is gone");
}

static void apuntar(Window ventana, int x, int y) {
  int rx, ry;
  enPantalla(ventana, x, y, rx, ry);
  XTestFakeMotionEvent(pantalla(), -1, rx, ry, CurrentTime);
  XSync(pantalla(), False);
}

void alcanzar(Window ventana, double segundos) {
  Display* d = pantalla();
  // Never mapped, this window serves as the drag's source, the address to which the editor sends
  // its XdndStatus. Being static, it is made once and reused.
  static Window fuente = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const auto enviar = [&](const char* mensaje, long l1, long l2, long l3, long l4) {
    XEvent evento{};
    evento.xclient.type = ClientMessage;
    evento.xclient.window = ventana;
    evento.xclient.message_type = XInternAtom(d, mensaje, False);
    evento.xclient.format = 32;
    evento.xclient.data.l[0] = static_cast<long>(fuente);
    evento.xclient.data.l[1] = l1;
    evento.xclient.data.l[2] = l2;
    evento.xclient.data.l[3] = l3;
    evento.xclient.data.l[4] = l4;
    XSendEvent(d, ventana, False, NoEventMask, &evento);
  };
  // A corner of the window where no widget stands, so no widget takes part.
  int ancho, alto, rx, ry;
  tamano(ventana, ancho, alto);
  enPantalla(ventana, ancho - 2, alto - 2, rx, ry);
  // The top byte carries the protocol version, 4, and the clear lowest bit says that the offered
  // types fit in this message.
  enviar("XdndEnter", 4L << 24, static_cast<long>(XInternAtom(d, "text/plain", False)), 0, 0);
  // The position packs x into the high 16 bits and y into the low ones: (300, 200) travels as
  // 19661000.
  enviar("XdndPosition", 0, (static_cast<long>(rx) << 16) | ry, CurrentTime,
         static_cast<long>(XInternAtom(d, "XdndActionCopy", False)));
  XSync(d, False);
  const Atom estado = XInternAtom(d, "XdndStatus", False);
  XEvent respuesta;
  const bool respondido = esperar(
      [&] {
        // The check does not block, and it drops other client messages to `fuente` until the
        // status turns up.
        while (XCheckTypedWindowEvent(d, fuente, ClientMessage, &respuesta))
          if (respuesta.xclient.message_type == estado) return true;
        return false;
      },
      segundos);
  // Sent before the throw too, so the editor is not left in the middle of a drag.
  enviar("XdndLeave", 0, 0, 0, 0);
  XSync(d, False);
  if (!respondido)
    throw std::runtime_error("the editor did not catch up within " + std::to_string(segundos) + " s");
}

void clic(Window ventana, int x, int y) {
  // XTest buttons act wherever the pointer is, so it must be moved first.
  apuntar(ventana, x, y);
  XTestFakeButtonEvent(pantalla(), 1, True, CurrentTime);
  XTestFakeButtonEvent(pantalla(), 1, False, CurrentTime);
  XSync(pantalla(), False);
}

static void pulsarCodigo(Window ventana, KeyCode codigo, unsigned long modificador) {
  // Keyboard focus follows the pointer when no window manager runs.
  int ancho, alto;
  tamano(ventana, ancho, alto);
  apuntar(ventana, ancho - 2, alto - 2);
  // The modifier goes down before the key and up after it, so the editor sees both together.
  // Without a modifier, or with one absent from the keymap, `mod` is 0 and the key goes alone.
  const KeyCode mod = modificador ? XKeysymToKeycode(pantalla(), modificador) : 0;
  if (mod) XTestFakeKeyEvent(pantalla(), mod, True, CurrentTime);
  XTestFakeKeyEvent(pantalla(), codigo, True, CurrentTime);
  XTestFakeKeyEvent(pantalla(), codigo, False, CurrentTime);
  if (mod) XTestFakeKeyEvent(pantalla(), mod, False, CurrentTime);
  XSync(pantalla(), False);
}

void pulsar(Window ventana, unsigned long keysym, unsigned long modificador) {
  const KeyCode codigo = XKeysymToKeycode(pantalla(), keysym);
  if (!codigo) throw std::runtime_error("key not in the keymap");
  pulsarCodigo(ventana, codigo, modificador);
}

void escribir(Window ventana, const std::string& ascii) {
  Display* d = pantalla();
  for (char c : ascii) {
    // Printable ASCII keysyms are the characters' own codes; the keymap says
    // whether the key gives the character by itself or with Shift.
    const KeySym simbolo = static_cast<unsigned char>(c);
    const KeyCode codigo = XKeysymToKeycode(d, simbolo);
    if (!codigo) throw std::runtime_error(std::string("no key types '") + c + "'");
    // Where the unshifted key gives 'a', typing 'A' finds the same keycode but a different first
    // symbol, so Shift is held.
    const bool conShift = XkbKeycodeToKeysym(d, codigo, 0, 0) != simbolo;
    pulsarCodigo(ventana, codigo, conShift ? XK_Shift_L : 0);
  }
}

void pulsarLetra(Window ventana, unsigned long keysym) {
  Display* d = pantalla();
  int minimo, maximo;
  // The highest keycode serves as the spare one. It stays mapped to the letter after the call,
  // until the next call maps it again.
  XDisplayKeycodes(d, &minimo, &maximo);
  KeySym letra[1] = {keysym};
  XChangeKeyboardMapping(d, maximo, 1, letra, 1);
  XSync(d, False);
  alcanzar(ventana);  // the editor learns of the new mapping by an event
  pulsarCodigo(ventana, static_cast<KeyCode>(maximo), 0);
}

std::vector<unsigned long> pixeles(Window ventana, int x, int y, int ancho, int alto) {
  XImage* imagen = XGetImage(pantalla(), ventana, x, y, ancho, alto, AllPlanes, ZPixmap);
  if (!imagen)
    throw std::runtime_error("XGetImage failed at (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") size " + std::to_string(ancho) + "x" + std::to_string(alto));
  std::vector<unsigned long> resultado;
  // Pixel (columna, fila) lands at fila * ancho + columna: column 3 of row 2 in a strip 10 wide is
  // element 23. The mask keeps the low 24 bits, the colour.
  resultado.reserve(ancho * alto);
  for (int fila = 0; fila < alto; ++fila)
    for (int columna = 0; columna < ancho; ++columna)
      resultado.push_back(XGetPixel(imagen, columna, fila) & 0xffffff);
  XDestroyImage(imagen);
  return resultado;
}

std::string portapapeles() {
  Display* d = pantalla();
  static Window receptor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom destino = XInternAtom(d, "QUINDREL_PRUEBA", False);
  if (XGetSelectionOwner(d, clipboard) == None) return "";
  // The owner converts its text to UTF-8, stores it in property `destino` of `receptor` and then
  // sends SelectionNotify; a property of None in that event means refusal.
  XConvertSelection(d, clipboard, utf8, destino, receptor, CurrentTime);
  XEvent evento;
  if (!esperar([&] { return XCheckTypedWindowEvent(d, receptor, SelectionNotify, &evento); }))
    throw std::runtime_error("the clipboard's owner did not answer");
  if (evento.xselection.property == None) throw std::runtime_error("the clipboard's owner refused the text");
  Atom tipo;
  int formato;
  unsigned long n = 0, resto = 0;
  unsigned char* datos = nullptr;
  // The length counts 32-bit units, so up to 4 MiB is read. True deletes the property once it has
  // been read to its end.
  if (XGetWindowProperty(d, receptor, destino, 0, 1 << 20, True, AnyPropertyType, &tipo, &formato, &n,
                         &resto, &datos) != Success)
    throw std::runtime_error("cannot read the clipboard's text");
  std::string texto(datos ? reinterpret_cast<char*>(datos) : "", datos ? n : 0);
  if (datos) XFree(datos);
  return texto;
}

// xclip stays in the foreground (-quiet) and serves the CLIPBOARD until
// another client takes it, so it can be ended here.
static pid_t servidorDePortapapeles = -1;

static void terminarPortapapeles() {
  // The guard matters: kill with pid -1 would signal every process this user may signal.
  if (servidorDePortapapeles <= 0) return;
  kill(servidorDePortapapeles, SIGTERM);
  waitpid(servidorDePortapapeles, nullptr, 0);
  servidorDePortapapeles = -1;
}

void ponerEnPortapapeles(const std::string& bytes) {
  terminarPortapapeles();
  Display* d = pantalla();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  // The old owner is kept so that the wait below can tell xclip's takeover from a selection that
  // was already held.
  const Window antes = XGetSelectionOwner(d, clipboard);
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe for xclip failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork for xclip failed");
  if (pid == 0) {
    dup2(tubo[0], 0);
    close(tubo[0]);
    const int nulo = open("/dev/null", O_WRONLY);
    dup2(nulo, 1);
    // xclip reads its input to the end, which would never come while it held a writing end of the
    // pipe itself.
    close(tubo[1]);
    execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(tubo[0]);
  servidorDePortapapeles = pid;
  // A static initialiser registers the clean-up once, however many times the clipboard is filled,
  // so no xclip outlives a normal exit.
  static const bool registrado = std::atexit(terminarPortapapeles) == 0;
  (void)registrado;
  const bool escrito = write(tubo[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // Closing the last writing end gives xclip its end of input.
  close(tubo[1]);
  if (!escrito) throw std::runtime_error("could not hand the bytes to xclip");
  if (!esperar([&] {
        const Window duena = XGetSelectionOwner(d, clipboard);
        return duena != None && duena != antes;
      }))
    throw std::runtime_error("xclip did not take the clipboard (is the xclip package installed?)");
}

std::string copiarCampo(Window ventana, int x, int y) {
  // Own the clipboard first, so that an old copy is never taken for the new one.
  Display* d = pantalla();
  static Window duena = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  XSetSelectionOwner(d, clipboard, duena, CurrentTime);
  XSync(d, False);
  clic(ventana, x, y);
  pulsar(ventana, XK_a, XK_Control_L);
  pulsar(ventana, XK_c, XK_Control_L);
  // Once the editor has handled the keys, a field with text has taken the
  // clipboard; the toolkit copies nothing from an empty field.
  alcanzar(ventana);
  // If our own window still holds the selection, the editor copied nothing; asking for the text
  // would mean waiting for an answer from ourselves.
  if (XGetSelectionOwner(d, clipboard) == duena) return "";
  return portapapeles();
}

}  // namespace xd
