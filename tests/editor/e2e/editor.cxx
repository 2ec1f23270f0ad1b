/*
 * Drives the real editor as a user would, with clicks and keys sent to its windows, and reads the
 * results from the screen, the saved files and stderr. Each test gets a temporary folder as the
 * editor's working folder, and starting, ending and cleaning up all go through the members
 * programa, principal and carpeta. Clicks land on a fixed table of widget centres, so the table
 * and the pixel areas read here must follow the editor's layout. Steps that depend on the editor's
 * progress wait for what the screen or the folder shows, and the helpers throw when an expected
 * window or list never appears.
 */
#include "editor.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

const char* const tituloPrincipal = "QuindrelMapGenerator ";

Punto centroDe(const std::string& etiqueta) {
  // Points are relative to the window that holds the widget; "Aceptar" and "Filename:" lie in the
  // save and load windows, the rest in the main one. A centre is the corner plus half the size,
  // rounded down: the name field at 105, 25 of 265 x 30 gives 237, 40. "A\xC3\xB1" is split from
  // "adir" because the escape would otherwise take the "ad" as more hex digits.
  static const std::map<std::string, Punto> centros = {
      {"Baldosa", {95, 42}},       {"Agujero", {95, 92}},
      {"Bola azul", {97, 142}},    {"Meta", {97, 187}},
      {"Salto", {97, 232}},        {"Cambio a derecha", {97, 277}},
      {"Cambio a izquierda", {97, 322}}, {"Baldosa rota", {97, 372}},
      {"Bola verde", {97, 422}},   {"Bola roja", {97, 472}},
      {"fila", {232, 42}},         {"A\xC3\xB1" "adir", {232, 92}},
      {"Borrar", {232, 142}},      {"Modificar", {232, 197}},
      {"Guardar", {482, 92}},      {"Cargar", {482, 147}},
      {"Nuevo", {482, 42}},        {"X", {292, 42}},
      {"Aceptar", {435, 40}},      {"Filename:", {237, 40}},
  };
  const auto encontrado = centros.find(etiqueta);
  if (encontrado == centros.end()) throw std::invalid_argument("no widget " + etiqueta);
  return encontrado->second;
}

// Measured once with the toolkit itself, since the height depends on the font found on the
// machine. It holds for the list only while the list uses the toolkit's default font and size.
int altoDeLinea() {
  static const int alto = [] {
    fl_open_display();
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    const int h = fl_height();
    xd::ignorarErroresX();  // the toolkit put its own X error handler in place
    return h;
  }();
  return alto;
}

void EditorEnMarcha::crearCarpeta() {
  // mkdtemp writes the final name into this array, so it cannot be a constant string.
  char plantilla[] = "/tmp/quindrel-e2e-XXXXXX";
  if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp failed");
  carpeta = plantilla;
  // mkdtemp leaves the folder open to its owner alone; an editor running as nobody must also be
  // able to write in it.
  chmod(plantilla, 0777);
}

void EditorEnMarcha::esperarPrincipal() {
  // Generous: under the sanitizers, on a busy machine, a start can take a
  // while; a start that works costs no more for it.
  principal = xd::buscarVentana(tituloPrincipal, 30);
  if (!principal)
    throw std::runtime_error("the main window did not appear; the program said: " +
                             leer(programa.salidaDeErrores));
}

void EditorEnMarcha::arrancar(const std::vector<std::string>& argumentos) {
  // An editor still running from an earlier start is ended and its stderr checked first, while
  // programa still refers to it. The folder is kept, so a second start in one test finds the files
  // of the first.
  acabar();
  if (carpeta.empty()) crearCarpeta();
  programa = xd::arrancar(argumentos, carpeta);
  esperarPrincipal();
}

void EditorEnMarcha::arrancarComoNadie() {
  acabar();
  if (carpeta.empty()) crearCarpeta();
  // The build folder may lie where nobody can enter: the editor and the
  // sanitizer's suppressions go to the test's folder first.
  const std::string copia = enCarpeta(".editor"), supresiones = enCarpeta(".lsan.supp");
  std::filesystem::copy_file(xd::ejecutable(), copia);
  // nobody has no home: fontconfig gets a cache folder of its own, or it
  // complains on stderr wherever the system's font cache is not complete.
  std::vector<std::string> orden = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                    "env",     "XDG_CACHE_HOME=" + enCarpeta(".cache")};
  if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
    std::string opciones = lsan;
    const std::string clave = "suppressions=";
    const std::size_t desde = opciones.find(clave);
    if (desde != std::string::npos) {
      const std::size_t hasta = opciones.find(':', desde);
      // With "a=1:suppressions=/s:b=2", desde is 4 and hasta 19, so 19 - 4 - 13 = 2 characters are
      // taken: "/s". When no colon follows, hasta is npos, the count stays huge, and substr stops
      // at the end of the string.
      const std::string archivo = opciones.substr(desde + clave.size(), hasta - desde - clave.size());
      std::filesystem::copy_file(archivo, supresiones);
      opciones.replace(desde + clave.size(), archivo.size(), supresiones);
    }
    orden.push_back("LSAN_OPTIONS=" + opciones);
  }
  orden.push_back(copia);
  programa = xd::arrancarOrden(orden, carpeta);
  esperarPrincipal();
}

void EditorEnMarcha::acabar() {
  if (programa.pid > 0) {
    int estado = -1;
    // Up to five rounds of closing the windows and waiting 5 seconds, as one round may not be
    // enough to end the program. A negative status means that it is still running.
    for (int ronda = 0; ronda < 5 && estado < 0; ++ronda) {
      xd::cerrarVentanas();
      estado = xd::esperarFin(programa, 5, false);
    }
    // The status of this last call is not kept, so an editor that needed it still fails the
    // expectation below.
    if (estado < 0) xd::esperarFin(programa, 0);
    EXPECT_EQ(estado, 0) << "the editor did not end as a user ends it";
  }
  if (programa.salidaDeErrores.empty()) return;
  std::istringstream errores(leer(programa.salidaDeErrores));
  std::string linea, ajenas;
  while (std::getline(errores, linea)) {
    bool permitida = false;
    // rfind from position 0 can match only at the start, so this tests for a beginning: "options
    // are:" permits a line that opens with it, not one that holds it further on.
    for (const std::string& inicio : lineasPermitidas) permitida = permitida || linea.rfind(inicio, 0) == 0;
    if (!permitida) ajenas += linea + "\n";
  }
  EXPECT_EQ(ajenas, "") << "the editor wrote on stderr";
  std::remove(programa.salidaDeErrores.c_str());
  // With the record cleared, a second call finds no stderr file and returns early, which lets both
  // arrancar and TearDown call this freely.
  programa = xd::Programa{};
}

void EditorEnMarcha::TearDown() {
  acabar();
  std::error_code ignorado;  // a folder that cannot be removed fails no test
  if (!carpeta.empty()) std::filesystem::remove_all(carpeta, ignorado);
  // An empty name is what makes the next start create a new folder.
  carpeta.clear();
}

void EditorEnMarcha::cargar(const std::string& nombre, double segundos) {
  const Window ventana = abrir("Cargar");
  nombrar(ventana, nombre);
  aceptar(ventana);
  if (!principalDeVuelta(segundos))
    throw std::runtime_error("the main window did not come back after loading " + nombre);
}

int EditorEnMarcha::lineasEnLista() {
  // The area starts inside the list's frame and leaves out the frame and the scroll bar, whose
  // dark pixels would count as text. Only whole lines are read: at a height of 17 pixels, 461 / 17
  // gives 27.
  const int alto = altoDeLinea(), x = 330 + Fl::box_dx(FL_DOWN_BOX), y = 25 + Fl::box_dy(FL_DOWN_BOX);
  const int ancho = 95 - Fl::box_dw(FL_DOWN_BOX) - Fl::scrollbar_size(), caben = (465 - 4) / alto;
  const std::vector<unsigned long> vistos = xd::pixeles(principal, x, y, ancho, caben * alto);
  int lineas = 0;
  // Counts from the top and stops at the first line without a dark pixel, so a blank row hides all
  // rows below it from the count. Adding tinta, 0 or 1, keeps that blank line out.
  for (bool tinta = true; tinta && lineas < caben; lineas += tinta) {
    tinta = false;
    for (int i = lineas * alto * ancho; i < (lineas + 1) * alto * ancho && !tinta; ++i)
      tinta = (vistos[i] & 0xff) < 0x80;
  }
  return lineas;
}

// Lines count from 1, and k may lie past the last one to click on the empty part of the list. The
// click waits until the list shows the expected number of lines, because rows added just before
// may not be drawn yet.
void EditorEnMarcha::clicEnLinea(int k, int mostradas) {
  int vistas = -1;
  if (!xd::esperar([&] { return (vistas = lineasEnLista()) == mostradas; }))
    throw std::runtime_error("the list shows " + std::to_string(vistas) + " lines, not " +
                             std::to_string(mostradas));
  const int alto = altoDeLinea();
  xd::clic(principal, 377, 25 + Fl::box_dy(FL_DOWN_BOX) + (k - 1) * alto + alto / 2);
}

bool EditorEnMarcha::muestraTexto(Window ventana, int x, int y, int ancho, int alto) {
  const std::vector<unsigned long> vistos = xd::pixeles(ventana, x, y, ancho, alto);
  int columnas = 0;
  for (int columna = 0; columna < ancho; ++columna) {
    bool tinta = false;
    for (int fila = 0; fila < alto && !tinta; ++fila)
      tinta = (vistos[fila * ancho + columna] & 0xff) < 0x80;
    columnas += tinta;
  }
  // Ink in three columns or fewer does not count, so a thin text cursor in an empty field is not
  // taken for text.
  return columnas > 3;
}

bool EditorEnMarcha::filaMuestraTexto() {
  return muestraTexto(principal, 190 + Fl::box_dx(FL_DOWN_BOX), 25 + Fl::box_dy(FL_DOWN_BOX),
                      85 - Fl::box_dw(FL_DOWN_BOX), 35 - Fl::box_dh(FL_DOWN_BOX));
}

bool EditorEnMarcha::nombreMuestraTexto(Window ventana) {
  return muestraTexto(ventana, 105 + Fl::box_dx(FL_DOWN_BOX), 25 + Fl::box_dy(FL_DOWN_BOX),
                      265 - Fl::box_dw(FL_DOWN_BOX), 30 - Fl::box_dh(FL_DOWN_BOX));
}

void EditorEnMarcha::anadirFila(const std::vector<const char*>& baldosas) {
  for (const char* baldosa : baldosas) clic(baldosa);
  clic("A\xC3\xB1" "adir");
}

// Relies on each file window having the same title as the button that opens it.
Window EditorEnMarcha::abrir(const char* boton) {
  clic(boton);
  const Window ventana = xd::buscarVentana(boton);
  if (!ventana) throw std::runtime_error(std::string("no window ") + boton);
  return ventana;
}

void EditorEnMarcha::nombrar(Window ventana, const std::string& nombre) {
  const Punto campo = centroDe("Filename:");
  xd::clic(ventana, campo.x, campo.y);
  // Selects the old name so that the typed one replaces it. Without this, a second name would be
  // added to the first.
  xd::pulsar(ventana, XK_a, XK_Control_L);
  xd::escribir(ventana, nombre);
}

void EditorEnMarcha::aceptar(Window ventana) {
  xd::clic(ventana, centroDe("Aceptar").x, centroDe("Aceptar").y);
}

std::string EditorEnMarcha::esperarArchivo(const std::string& nombre) {
  std::string bytes;
  // Ends at the first read that finds any bytes; if the time runs out, the empty string is
  // returned and the caller's comparison fails. A name already used in the folder would give its
  // old bytes at once.
  xd::esperar([&] { return !(bytes = leer(enCarpeta(nombre))).empty(); });
  return bytes;
}

std::string EditorEnMarcha::guardar(const std::string& nombre) {
  const Window ventana = abrir("Guardar");
  nombrar(ventana, nombre);
  aceptar(ventana);
  // Waits for the main window before reading, since it comes back after the map is written. The
  // answer is not checked here: a save that failed shows as an empty result.
  principalDeVuelta();
  return esperarArchivo(nombre);
}
