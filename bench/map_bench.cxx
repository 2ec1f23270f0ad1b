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

// Writes the map of `filas` six-digit rows once, and names it.
const std::string& mapa(int filas) {
  static std::vector<std::pair<int, std::string>> hechos;
  for (const auto& [n, nombre] : hechos)
    if (n == filas) return nombre;
  std::string bytes = std::to_string(filas) + "\n";
  for (int i = 0; i < filas; ++i) bytes += filaNumero(i) + "\n";
  std::ofstream(archivo(filas), std::ios::binary) << bytes;
  hechos.emplace_back(filas, archivo(filas));
  return hechos.back().second;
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
// the old one, one write, flushed, renamed over it, the folder flushed.
void guardarLimite(const std::string& destino, std::string_view bytes) {
  std::string temporal = carpeta + "/.limite-XXXXXX";
  const int fd = mkostemp(temporal.data(), O_CLOEXEC);
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + hecho, bytes.size() - hecho);
    if (n <= 0) std::abort();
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
    for (auto _ : s) benchmark::DoNotOptimize(bytesDelCircuito());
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
// "Añadir", each with the redraw it causes, in milliseconds.
double edicionMasLenta(int filas) {
  ventanaPrincipal->show();
  ventanaPrincipal->wait_for_expose();
  llenar(filas);
  const int medio = filas / 2;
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
  int tubo[2];
  if (pipe(tubo) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(tubo[1], 1);
    close(tubo[0]);
    execl("/proc/self/exe", "map_bench", "--frio", quien, nombre.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(tubo[1]);
  std::string salida;
  char trozo[64];
  for (ssize_t n; (n = read(tubo[0], trozo, sizeof trozo)) > 0;) salida.append(trozo, static_cast<std::size_t>(n));
  close(tubo[0]);
  waitpid(pid, nullptr, 0);
  return std::atof(salida.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--frio") == 0) return cargaEnFrio(argv[2], argv[3]);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--pequeno") == 0) pequeno = true;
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
  const std::string& archivoGrande = mapa(n);
  llenar(n);
  const std::string bytes = bytesDelCircuito();
  const std::string guardado = carpeta + "/guardado.txt";
  const auto [guardar, guardarLim] = medianas(
      repeticiones(), [&] { guardarCircuito(guardado.c_str()); }, [&] { guardarLimite(guardado, bytes); });
  const auto [cargar, cargarLim] = medianas(
      repeticiones(), [&] { cargarCircuito(archivoGrande.c_str()); },
      [&] { cargarLimite(circuito, archivoGrande); });
  const auto [cargar2, toolkit] = medianas(
      repeticiones(), [&] { cargarCircuito(archivoGrande.c_str()); },
      [&] { cargarConElToolkit(archivoGrande); });

  // Time per row of the parts in memory, at n and at a tenth of n.
  const auto porFila = [&](int filas, auto hacer) {
    std::vector<double> t;
    for (int i = 0; i < repeticiones(); ++i) t.push_back(cronometrar(hacer));
    return mediana(t) / filas;
  };
  llenar(n);
  const double guardarN = porFila(n, [] { benchmark::DoNotOptimize(bytesDelCircuito()); });
  const double cargarN = porFila(n, [&] { cargarCircuito(archivoGrande.c_str()); });
  llenar(decimo);
  const double guardarDecimo = porFila(decimo, [] { benchmark::DoNotOptimize(bytesDelCircuito()); });
  const double cargarDecimo = porFila(decimo, [&] { cargarCircuito(mapa(decimo).c_str()); });

  const double edicion = edicionMasLenta(n);
  circuito->clear();
  const double arranque = arranqueSobreMinimo();
  const double porFilaEnMemoria = bytesPorFila(n);

  std::vector<double> frioNuestro, frioLimite;
  for (int i = 0; i < (pequeno ? 1 : 11); ++i) {
    frioNuestro.push_back(cargaEnFrioDe("nuestro", archivoGrande));
    frioLimite.push_back(cargaEnFrioDe("limite", archivoGrande));
  }
  const double frio = mediana(frioNuestro), frioLim = mediana(frioLimite);

  std::printf("absolute ms at %d rows: save %.1f (limit %.1f), load %.1f (limit %.1f, toolkit %.1f), "
              "cold load %.1f (limit %.1f)\n",
              n, guardar * 1e3, guardarLim * 1e3, cargar * 1e3, cargarLim * 1e3, toolkit * 1e3, frio * 1e3,
              frioLim * 1e3);
  std::printf("ratio save/limit %d = %.2f\n", n, guardar / guardarLim);
  std::printf("ratio load/limit %d = %.2f\n", n, cargar / cargarLim);
  std::printf("ratio load/toolkit %d = %.2f\n", n, cargar2 / toolkit);
  std::printf("ratio startup/bare = %.2f\n", arranque);
  std::printf("edit ms %d = %.1f\n", n, edicion);
  std::printf("bytes/row = %.1f\n", porFilaEnMemoria);
  std::printf("ratio perrow save %d/%d = %.2f\n", n, decimo, guardarN / guardarDecimo);
  std::printf("ratio perrow load %d/%d = %.2f\n", n, decimo, cargarN / cargarDecimo);
  std::printf("ratio coldload/limit %d = %.2f\n", n, frio / frioLim);

  std::error_code ignorado;
  std::filesystem::remove_all(carpeta, ignorado);
  pararXvfb();
  return 0;
}
