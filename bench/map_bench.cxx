// How fast maps move between the circuit list, bytes and files, and how the
// editor starts and edits a huge circuit, each next to its limit measured in
// the same run: the same file steps on bytes already in memory, the list
// widget's own cost, the toolkit's own loader, a minimal FLTK program.
// Google Benchmark's table comes first; then one line per ratio, for
// scripts to read. With --pequeno everything runs once at the smallest size,
// so that the program is known to work without taking the time.
#include "editor/ventana.h"
#include "mapfile/lineas.h"
#include "mapfile/mapfile.h"
#include "../tests/support/xdriver.h"
#include "../tests/support/xvfb.h"

#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef QUINDREL_MINIMO
#error "QUINDREL_MINIMO must name the minimal FLTK program"
#endif

namespace {

bool pequeno = false;
std::string carpeta;  // the run's files

int grande() { return pequeno ? 1000 : 1000000; }
int repeticiones() { return pequeno ? 1 : 15; }

std::string archivo(int filas) { return carpeta + "/mapa-" + std::to_string(filas) + ".txt"; }

std::string filaNumero(int i) { return std::to_string(100000 + i % 900000); }

// Writes the map of `filas` six-digit rows, once, and names it.
std::string mapa(int filas) {
  static std::vector<int> hechos;
  if (std::find(hechos.begin(), hechos.end(), filas) == hechos.end()) {
    std::string bytes = std::to_string(filas) + "\n";
    for (int i = 0; i < filas; ++i) bytes += filaNumero(i) + "\n";
    std::ofstream(archivo(filas), std::ios::binary) << bytes;
    hechos.push_back(filas);
  }
  return archivo(filas);
}

void llenar(int filas) {
  circuito->clear();
  for (int i = 0; i < filas; ++i) circuito->add(filaNumero(i).c_str());
}

double ahora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
double cronometrar(F hacer) {
  const double inicio = ahora();
  hacer();
  return ahora() - inicio;
}

double mediana(std::vector<double> valores) {
  std::sort(valores.begin(), valores.end());
  return valores[valores.size() / 2];
}

// Medians of `a` and `b`, run alternately so that both meet the same
// machine.
template <class A, class B>
std::pair<double, double> medianas(int veces, A a, B b) {
  std::vector<double> ta, tb;
  for (int i = 0; i < veces; ++i) {
    ta.push_back(cronometrar(a));
    tb.push_back(cronometrar(b));
  }
  return {mediana(ta), mediana(tb)};
}

// --- The limits.

// The file steps of a save, on bytes already in memory: a new file beside
// the old one, written a megabyte at a time with each piece sent on to the
// disk, flushed, renamed over the old one, the folder flushed.
void guardarLimite(const std::string& destino, std::string_view bytes) {
  std::string temporal = carpeta + "/.limite-XXXXXX";
  const int fd = mkostemp(temporal.data(), O_CLOEXEC);
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    const std::size_t trozo = std::min<std::size_t>(bytes.size() - hecho, 1 << 20);
    const ssize_t n = write(fd, bytes.data() + hecho, trozo);
    if (n <= 0) std::abort();
    sync_file_range(fd, static_cast<off_t>(hecho), n, SYNC_FILE_RANGE_WRITE);
    hecho += static_cast<std::size_t>(n);
  }
  fsync(fd);
  close(fd);
  rename(temporal.c_str(), destino.c_str());
  const int dir = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY);
  fsync(dir);
  close(dir);
}

// The file read whole, then one add per line: what the list widget itself
// costs.
void cargarLimite(Fl_Browser* lista, const std::string& nombre) {
  lista->clear();
  const int fd = open(nombre.c_str(), O_RDONLY);
  struct stat datos {};
  fstat(fd, &datos);
  const std::size_t tamano = static_cast<std::size_t>(datos.st_size);
  std::unique_ptr<char[]> bytes(new char[tamano + 1]);
  std::size_t leidos = 0;
  for (ssize_t n; leidos < tamano && (n = read(fd, bytes.get() + leidos, tamano - leidos)) > 0;)
    leidos += static_cast<std::size_t>(n);
  close(fd);
  char* const fin = bytes.get() + leidos;
  *fin = '\0';
  for (char* p = bytes.get(); p < fin;) {
    char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(fin - p)));
    if (!lf) lf = fin;
    *lf = '\0';
    lista->add(p);
    p = lf + 1;
  }
}

void cargarConElToolkit(const std::string& nombre) {
  circuito->load(nombre.c_str());
  circuito->remove(1);
  circuito->remove(circuito->size());
}

std::string bytesDelCircuito() {
  return bytesDeMapa(static_cast<std::size_t>(circuito->size()),
                     [](std::size_t k) { return circuito->text(static_cast<int>(k)); });
}

// Makes the map's bytes from the list as a save does, piece by piece, and
// only counts them: the part of a save done in memory.
std::size_t hacerBytes() {
  std::size_t contados = 0;
  producirMapa(
      static_cast<std::size_t>(circuito->size()), [](std::size_t k) { return circuito->text(static_cast<int>(k)); },
      [&contados](std::string_view trozo) {
        contados += trozo.size();
        return true;
      });
  return contados;
}

// Reads every row of the list once: the least any save from it must do.
std::size_t recorrerLista() {
  std::size_t bytes = 0;
  for (int k = 1; k <= circuito->size(); ++k) bytes += std::strlen(circuito->text(k));
  return bytes;
}

// --- Google Benchmark's table.

template <class F>
void registrar(const char* nombre, F cuerpo) {
  auto* b = benchmark::RegisterBenchmark(nombre, cuerpo)->Unit(benchmark::kMillisecond);
  for (int n : {1000, 100000, 1000000})
    if (!pequeno || n == 1000) b->Arg(n);
}

void registrarTabla() {
  registrar("rows to bytes", [](benchmark::State& s) {
    llenar(static_cast<int>(s.range(0)));
    for (auto _ : s) benchmark::DoNotOptimize(hacerBytes());
  });
  registrar("bytes to lines", [](benchmark::State& s) {
    std::ifstream entrada(mapa(static_cast<int>(s.range(0))), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    for (auto _ : s) {
      std::size_t lineas = 0;
      partirEnLineas(bytes, [&lineas](std::string_view) { ++lineas; });
      benchmark::DoNotOptimize(lineas);
    }
  });
  registrar("save", [](benchmark::State& s) {
    llenar(static_cast<int>(s.range(0)));
    for (auto _ : s)
      if (!guardarCircuito((carpeta + "/guardado.txt").c_str())) s.SkipWithError("save failed");
  });
  registrar("save limit", [](benchmark::State& s) {
    llenar(static_cast<int>(s.range(0)));
    const std::string bytes = bytesDelCircuito();
    for (auto _ : s) guardarLimite(carpeta + "/guardado.txt", bytes);
  });
  registrar("load", [](benchmark::State& s) {
    for (auto _ : s) cargarCircuito(mapa(static_cast<int>(s.range(0))).c_str());
  });
  registrar("load limit", [](benchmark::State& s) {
    for (auto _ : s) cargarLimite(circuito, mapa(static_cast<int>(s.range(0))));
  });
  registrar("load toolkit", [](benchmark::State& s) {
    for (auto _ : s) cargarConElToolkit(mapa(static_cast<int>(s.range(0))));
  });
}

// --- Editing a huge circuit on screen.

// The slowest of a click on the middle row, "Modificar", "Borrar" and
// "Añadir" on the circuit in the list, each with the redraw it causes, in
// milliseconds.
double edicionMasLenta() {
  ventanaPrincipal->show();
  ventanaPrincipal->wait_for_expose();
  const int medio = circuito->size() / 2;
  circuito->topline(medio);
  Fl::flush();
  std::vector<double> clic, modificar, borrar, anadir;
  for (int i = 0; i < repeticiones(); ++i) {
    clic.push_back(cronometrar([&] {
      circuito->select(medio);
      circuito->do_callback();
      Fl::flush();
    }));
    text->value("555555");
    modificar.push_back(cronometrar([] {
      cb_Modificar(nullptr, nullptr);
      Fl::flush();
    }));
    circuito->select(medio);
    borrar.push_back(cronometrar([] {
      cb_Borrar(nullptr, nullptr);
      Fl::flush();
    }));
    text->value("666666");
    anadir.push_back(cronometrar([] {
      cb_A(nullptr, nullptr);
      Fl::flush();
    }));
  }
  ventanaPrincipal->hide();
  Fl::flush();  // gone from the screen before the real editor's window is looked for
  return 1e3 * std::max({mediana(clic), mediana(modificar), mediana(borrar), mediana(anadir)});
}

// --- Start-up: from exec to the main window mapped, on this run's X server.

double hastaMapear(Display* d, const char* programa) {
  while (XPending(d)) {
    XEvent viejo;
    XNextEvent(d, &viejo);
  }
  const double inicio = ahora();
  const pid_t pid = fork();
  if (pid == 0) {
    const int nulo = open("/dev/null", O_WRONLY);
    dup2(nulo, 1);
    dup2(nulo, 2);
    execl(programa, programa, static_cast<char*>(nullptr));
    _exit(127);
  }
  double mapeado = -1;
  pollfd conexion{ConnectionNumber(d), POLLIN, 0};
  while (mapeado < 0 && ahora() - inicio < 30) {
    if (!XPending(d)) {
      poll(&conexion, 1, 100);
      continue;
    }
    XEvent evento;
    XNextEvent(d, &evento);
    if (evento.type == MapNotify) mapeado = ahora() - inicio;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (mapeado < 0) std::fprintf(stderr, "%s never mapped a window\n", programa);
  return mapeado;
}

double arranqueSobreMinimo() {
  Display* d = XOpenDisplay(nullptr);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  const auto [editor, minimo] = [&] {
    std::vector<double> te, tm;
    for (int i = 0; i < (pequeno ? 1 : 20); ++i) {
      te.push_back(hastaMapear(d, xd::ejecutable()));
      tm.push_back(hastaMapear(d, QUINDREL_MINIMO));
    }
    return std::make_pair(mediana(te), mediana(tm));
  }();
  XCloseDisplay(d);
  std::printf("startup ms: editor %.1f, minimal FLTK program %.1f\n", editor * 1e3, minimo * 1e3);
  return editor / minimo;
}

// --- Memory of the real editor, loading through its own windows.

long residente(int pid) {
  std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
  std::string linea;
  while (std::getline(estado, linea))
    if (linea.rfind("VmRSS:", 0) == 0) return std::atol(linea.c_str() + 6) * 1024;
  return -1;
}

double bytesPorFila(int filas) {
  const std::string nombre = mapa(filas).substr(carpeta.size() + 1);
  xd::Programa editor = xd::arrancar({}, carpeta);
  const char* titulo = "QuindrelMapGenerator ";
  Window principal = xd::buscarVentana(titulo);
  if (!principal) return -1;
  xd::alcanzar(principal);
  const long antes = residente(editor.pid);
  xd::clic(principal, 482, 147);  // "Cargar"
  const Window cargar = xd::buscarVentana("Cargar");
  xd::clic(cargar, 237, 40);
  xd::escribir(cargar, nombre);
  xd::clic(cargar, 435, 40);  // "Aceptar"
  principal = xd::buscarVentana(titulo, 120);
  xd::alcanzar(principal);
  const long despues = residente(editor.pid);
  xd::pedirCierre(principal);
  xd::esperarFin(editor);
  std::remove(editor.salidaDeErrores.c_str());
  return static_cast<double>(despues - antes) / filas;
}

// --- A user's session: a fresh editor loads the map, edits it and saves it.
// Its list lies in memory as a load lays it out, which a warm process that
// has filled and emptied lists many times does not reproduce.

// In the child: prints the medians of our save and its limit, of making the
// bytes alone, and the slowest edit in milliseconds.
int sesionDeUsuario(const char* nombre) {
  ventana();
  cargarCircuito(nombre);
  const std::string guardado = carpeta + "/guardado.txt", bytes = bytesDelCircuito();
  const auto [guardar, limite] = medianas(
      repeticiones(), [&] { guardarCircuito(guardado.c_str()); }, [&] { guardarLimite(guardado, bytes); });
  // Short at a tenth of the rows: more runs keep its median steady.
  std::vector<double> bytesHechos, recorridos;
  for (int i = 0; i < 7 * repeticiones(); ++i) {
    bytesHechos.push_back(cronometrar([] { benchmark::DoNotOptimize(hacerBytes()); }));
    recorridos.push_back(cronometrar([] { benchmark::DoNotOptimize(recorrerLista()); }));
  }
  std::printf("%.9f %.9f %.9f %.9f %.9f\n", guardar, limite, mediana(bytesHechos), mediana(recorridos),
              edicionMasLenta());
  return 0;
}

// Runs this program again with these words and returns what it printed.
std::string enOtroProceso(const std::vector<std::string>& palabras) {
  int tubo[2];
  if (pipe(tubo) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(tubo[1], 1);
    close(tubo[0]);
    std::vector<char*> argv{const_cast<char*>("map_bench")};
    for (const std::string& p : palabras) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(tubo[1]);
  std::string salida;
  char trozo[256];
  for (ssize_t n; (n = read(tubo[0], trozo, sizeof trozo)) > 0;) salida.append(trozo, static_cast<std::size_t>(n));
  close(tubo[0]);
  waitpid(pid, nullptr, 0);
  return salida;
}

struct Sesion {
  double guardar = 0, limite = 0, hacerBytes = 0, recorrer = 0, edicion = 0;
};

Sesion sesion(int filas) {
  std::vector<std::string> palabras = {"--usuario", mapa(filas), carpeta};
  if (pequeno) palabras.push_back("--pequeno");
  Sesion s;
  std::sscanf(enOtroProceso(palabras).c_str(), "%lf %lf %lf %lf %lf", &s.guardar, &s.limite, &s.hacerBytes,
              &s.recorrer, &s.edicion);
  return s;
}

// --- A cold load: each in a process of its own, as a user meets it.

// In the child: builds what a load needs, then times the load alone.
int cargaEnFrio(const char* quien, const char* nombre) {
  double tiempo;
  if (std::strcmp(quien, "nuestro") == 0) {
    ventana();
    tiempo = cronometrar([&] { cargarCircuito(nombre); });
  } else {
    Fl_Double_Window ventanaSola(536, 625);
    Fl_Browser* lista = new Fl_Browser(330, 25, 95, 465);
    ventanaSola.end();
    lista->add("fuentes");  // the font set up, as the editor's credits do
    tiempo = cronometrar([&] { cargarLimite(lista, nombre); });
  }
  std::printf("%.9f\n", tiempo);
  return 0;
}

double cargaEnFrioDe(const char* quien, const std::string& nombre) {
  return std::atof(enOtroProceso({"--frio", quien, nombre}).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--pequeno") == 0) pequeno = true;
  if (argc == 4 && std::strcmp(argv[1], "--frio") == 0) return cargaEnFrio(argv[2], argv[3]);
  if (argc >= 4 && std::strcmp(argv[1], "--usuario") == 0) {
    carpeta = argv[3];
    return sesionDeUsuario(argv[2]);
  }
  iniciarXvfb();  // the circuit list measures its lines with the display's fonts
  char plantilla[] = "/tmp/quindrel-bench-XXXXXX";
  if (!mkdtemp(plantilla)) return 1;
  carpeta = plantilla;
  ventana();

  registrarTabla();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const int n = grande(), decimo = n / 10;
  const std::string archivoGrande = mapa(n);
  const auto [cargar, cargarLim] = medianas(
      repeticiones(), [&] { cargarCircuito(archivoGrande.c_str()); },
      [&] { cargarLimite(circuito, archivoGrande); });
  const auto [cargar2, toolkit] = medianas(
      repeticiones(), [&] { cargarCircuito(archivoGrande.c_str()); },
      [&] { cargarConElToolkit(archivoGrande); });
  // Time per row of loading, at n and at a tenth of n.
  const auto porFila = [&](int filas) {
    const std::string nombre = mapa(filas);
    std::vector<double> t;
    for (int i = 0; i < repeticiones(); ++i) t.push_back(cronometrar([&] { cargarCircuito(nombre.c_str()); }));
    return mediana(t) / filas;
  };
  const double cargarN = porFila(n), cargarDecimo = porFila(decimo);
  circuito->clear();

  const Sesion usuario = sesion(n), usuarioDecimo = sesion(decimo);
  const double arranque = arranqueSobreMinimo();
  const double porFilaEnMemoria = bytesPorFila(n);

  std::vector<double> frioNuestro, frioLimite;
  for (int i = 0; i < (pequeno ? 1 : 11); ++i) {
    frioNuestro.push_back(cargaEnFrioDe("nuestro", archivoGrande));
    frioLimite.push_back(cargaEnFrioDe("limite", archivoGrande));
  }
  const double frio = mediana(frioNuestro), frioLim = mediana(frioLimite);

  std::printf("absolute ms at %d rows: save %.1f (limit %.1f; in memory %.1f, of which reading the list's "
              "rows %.1f), load %.1f (limit %.1f, toolkit %.1f), cold load %.1f (limit %.1f)\n",
              n, usuario.guardar * 1e3, usuario.limite * 1e3, usuario.hacerBytes * 1e3, usuario.recorrer * 1e3,
              cargar * 1e3, cargarLim * 1e3, toolkit * 1e3, frio * 1e3, frioLim * 1e3);
  std::printf("ratio save/limit %d = %.2f\n", n, usuario.guardar / usuario.limite);
  std::printf("ratio load/limit %d = %.2f\n", n, cargar / cargarLim);
  std::printf("ratio load/toolkit %d = %.2f\n", n, cargar2 / toolkit);
  std::printf("ratio startup/bare = %.2f\n", arranque);
  std::printf("edit ms %d = %.1f\n", n, usuario.edicion);
  std::printf("bytes/row = %.1f\n", porFilaEnMemoria);
  std::printf("ratio perrow save %d/%d = %.2f\n", n, decimo,
              (usuario.hacerBytes / n) / (usuarioDecimo.hacerBytes / decimo));
  std::printf("ratio perrow load %d/%d = %.2f\n", n, decimo, cargarN / cargarDecimo);
  std::printf("ratio coldload/limit %d = %.2f\n", n, frio / frioLim);

  std::error_code ignorado;
  std::filesystem::remove_all(carpeta, ignorado);
  pararXvfb();
  return 0;
}
