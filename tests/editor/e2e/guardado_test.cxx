// A save through the real windows never destroys the old map: killed
// mid-save, on a full disk, or refused by the file's permissions.
#include "editor.h"
#include "support/archivos.h"
#include "support/espacios.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string mapaDe(int filas, const std::string& fila) {
  std::string bytes = std::to_string(filas) + "\n";
  bytes.reserve(bytes.size() + filas * (fila.size() + 1));
  for (int i = 0; i < filas; ++i) bytes += fila + "\n";
  return bytes;
}

class Guardado : public EditorEnMarcha {
 protected:
  void escribirArchivo(const std::string& nombre, const std::string& bytes) {
    std::ofstream(enCarpeta(nombre), std::ios::binary) << bytes;
  }
  // Saves through the save window under `nombre` and waits for the alert
  // that a failed save shows.
  Window guardarConAviso(const std::string& nombre) {
    const Window ventana = abrir("Guardar");
    nombrar(ventana, nombre);
    aceptar(ventana);
    return xd::buscarDialogo(ventana, 30);
  }
};

// The user saves a circuit of a million rows over an existing map and the
// editor is killed as soon as the save shows (a new file in the folder),
// and at later moments: the map is the old one or the new one, never a mix.
TEST_F(Guardado, KilledMidSaveOfAMillionRowsTheMapIsOldOrNew) {
  crearCarpeta();
  const std::string viejo = mapaDe(3, "111111"), nuevo = mapaDe(1000000, "123456");
  escribirArchivo("grande.txt", nuevo);
  int antes = 0, despues = 0, mezclas = 0;
  for (double espera : {0.0, 0.0005, 0.002, 0.005, 0.01, 0.02, 0.05}) {
    SCOPED_TRACE("killed " + std::to_string(espera) + " s after the save showed");
    escribirArchivo("viejo.txt", viejo);
    arrancar();
    cargar("grande.txt");
    const Window ventana = abrir("Guardar");
    nombrar(ventana, "viejo.txt");
    aceptar(ventana);
    // Watched without pause: the save has begun once the editor holds a
    // file of the folder open (the map, then its unnamed successor).
    const std::string abiertos = "/proc/" + std::to_string(programa.pid) + "/fd";
    const auto empezado = [&] {
      for (const std::string& n : nombresEn(abiertos)) {
        char destino[4096];
        const ssize_t largo = readlink((abiertos + "/" + n).c_str(), destino, sizeof destino);
        if (largo > 0 && std::string(destino, largo).rfind(carpeta + "/", 0) == 0) return true;
      }
      return false;
    };
    bool visto = false;
    for (int i = 0; i < 300000 && !(visto = empezado()); ++i) xd::dormir(0.0001);
    ASSERT_TRUE(visto) << "the save never began";
    xd::dormir(espera);
    kill(programa.pid, SIGKILL);
    xd::esperarFin(programa);
    const std::string queda = leer(enCarpeta("viejo.txt"));
    if (queda == viejo) ++antes;
    else if (queda == nuevo) ++despues;
    else ++mezclas;
    for (const std::string& n : nombresEn(carpeta))
      if (n.rfind(".quindrel-guardando-", 0) == 0) std::remove(enCarpeta(n).c_str());
  }
  std::printf("7 kills mid-save: %d before the swap, %d after, %d mixes\n", antes, despues, mezclas);
  EXPECT_EQ(mezclas, 0);
  EXPECT_GT(antes, 0) << "no kill landed before the save ended: the test proves nothing";
}

// A small disk of its own, mounted in a mount namespace of this test's
// process (and so of the editor it starts). Needs the rights CI has.
class GuardadoDiscoLleno : public Guardado {
 protected:
  void TearDown() override {
    if (!montado.empty()) umount(montado.c_str());
    Guardado::TearDown();
  }
  std::string montado;
  // The mount that holds `camino`: the longest mount point above it.
  static std::string montajeDe(const std::string& camino) {
    std::ifstream montajes("/proc/self/mountinfo");
    std::string linea, mejor = "/";
    while (std::getline(montajes, linea)) {
      std::istringstream campos(linea);
      std::string id, padre, dispositivo, raiz, punto;
      campos >> id >> padre >> dispositivo >> raiz >> punto;
      const bool debajo = camino.compare(0, punto.size(), punto) == 0 &&
                          (punto == "/" || camino.size() == punto.size() || camino[punto.size()] == '/');
      if (debajo && punto.size() > mejor.size()) mejor = punto;
    }
    return mejor;
  }
  void montar(const std::string& donde, const char* tamano) {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "unshare: " << std::strerror(errno);
    // Private, so the new disk is seen by nobody outside this namespace.
    const std::string contiene = montajeDe(donde);
    ASSERT_EQ(mount(nullptr, contiene.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << contiene << ": " << std::strerror(errno);
    ASSERT_EQ(mkdir(donde.c_str(), 0777), 0);
    ASSERT_EQ(mount("tmpfs", donde.c_str(), "tmpfs", 0, (std::string("size=") + tamano).c_str()), 0)
        << "mount: " << std::strerror(errno);
    montado = donde;
  }
};

TEST_F(GuardadoDiscoLleno, AFullDiskKeepsTheOldMapAndAnotherNameSaves) {
  const std::string falta = faltaEspacio(CLONE_NEWNS, "mount namespace");
  if (!falta.empty()) GTEST_SKIP() << falta;
  crearCarpeta();
  const std::string disco = enCarpeta("disco");
  montar(disco, "1m");
  const std::string viejo = mapaDe(100000, "111111"), nuevo = mapaDe(120000, "222222");
  escribirArchivo("disco/mapa.txt", viejo);
  escribirArchivo("grande.txt", nuevo);
  arrancar();
  cargar("grande.txt");
  const Window alerta = guardarConAviso("disco/mapa.txt");
  ASSERT_NE(alerta, 0u) << "no alert";
  EXPECT_TRUE(leer(enCarpeta("disco/mapa.txt")) == viejo) << "the old map changed";
  EXPECT_EQ(nombresEn(disco), std::set<std::string>{"mapa.txt"});
  xd::pulsar(alerta, XK_Escape);
  ASSERT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(alerta); }));
  const Window ventana = xd::buscarVentana("Guardar");
  ASSERT_NE(ventana, 0u);
  nombrar(ventana, "otro.txt");
  aceptar(ventana);
  EXPECT_TRUE(principalDeVuelta(30));
  EXPECT_TRUE(esperarArchivo("otro.txt") == nuevo) << "the second name did not get the map";
}

// Run as a user for whom file modes count.
TEST_F(Guardado, AReadOnlyMapIsNeitherReplacedNorMadeWritable) {
  crearCarpeta();
  escribirArchivo("fijo.txt", "1\n111111\n");
  chmod(enCarpeta("fijo.txt").c_str(), 0444);
  arrancarComoNadie();
  anadirFila(std::vector<const char*>(6, "Meta"));
  ASSERT_NE(guardarConAviso("fijo.txt"), 0u) << "no alert";
  EXPECT_EQ(leer(enCarpeta("fijo.txt")), "1\n111111\n");
  EXPECT_EQ(modo(enCarpeta("fijo.txt")), 0444u);
}

TEST_F(Guardado, AWritableMapInAReadOnlyFolderIsWrittenInPlace) {
  crearCarpeta();
  mkdir(enCarpeta("cerrada").c_str(), 0777);
  escribirArchivo("cerrada/mapa.txt", "2\n111111\n111111\n");
  chmod(enCarpeta("cerrada/mapa.txt").c_str(), 0666);
  chmod(enCarpeta("cerrada").c_str(), 0555);
  arrancarComoNadie();
  anadirFila(std::vector<const char*>(6, "Meta"));
  EXPECT_EQ(guardar("cerrada/mapa.txt"), "1\n444444\n");
  EXPECT_EQ(nombresEn(enCarpeta("cerrada")), std::set<std::string>{"mapa.txt"});
}

TEST_F(Guardado, AMapThatCannotBeReadLoadsAsAnEmptyCircuit) {
  crearCarpeta();
  escribirArchivo("secreto.txt", "1\n555555\n");
  chmod(enCarpeta("secreto.txt").c_str(), 0200);
  arrancarComoNadie();
  anadirFila(std::vector<const char*>(6, "Meta"));
  cargar("secreto.txt");
  EXPECT_EQ(guardar("salida.txt"), "0\n");
}

// A pipe whose reader goes away, one whose reader never reads and one whose
// reader takes a byte every 5 s (too little to make room in the pipe): the
// editor lives, the alert comes once 10 s pass with no byte taken, and the
// circuit saves elsewhere after. A reader that is slow but steady gets the
// whole map, however long it takes in all.
// While a save waits for another program saving the same map (one with a
// second hard link, written in place under a lock), the save window is
// redrawn when it is uncovered, and a key pressed then does nothing; the
// save goes on once the other ends.
TEST_F(Guardado, WaitingForAnotherSaveTheWindowIsRedrawnAndKeysDoNothing) {
  crearCarpeta();
  escribirArchivo("mapa.txt", "1\n111111\n");
  ASSERT_EQ(link(enCarpeta("mapa.txt").c_str(), enCarpeta("enlace.txt").c_str()), 0);
  const int otro = cerrojoDeOtro(enCarpeta("mapa.txt"));
  ASSERT_GE(otro, 0);
  arrancar();
  anadirFila(std::vector<const char*>(6, "Salto"));
  const Window ventana = abrir("Guardar");
  nombrar(ventana, "mapa.txt");
  aceptar(ventana);
  xd::dormir(0.5);  // the save is waiting by now
  // Something covers the window and goes: its pixels are gone, and the
  // window system asks for them again.
  int ancho = 0, alto = 0;
  xd::tamano(ventana, ancho, alto);
  Display* d = xd::pantalla();
  const GC negro = XCreateGC(d, ventana, 0, nullptr);
  XSetForeground(d, negro, BlackPixel(d, DefaultScreen(d)));
  XFillRectangle(d, ventana, negro, 0, 0, static_cast<unsigned>(ancho), static_cast<unsigned>(alto));
  XFreeGC(d, negro);
  XClearArea(d, ventana, 0, 0, 0, 0, True);
  XFlush(d);
  const auto todoNegro = [&] {
    for (const unsigned long p : xd::pixeles(ventana, 0, 0, ancho, alto))
      if (p != 0) return false;
    return true;
  };
  EXPECT_TRUE(xd::esperar([&] { return !todoNegro(); }, 3)) << "the waiting editor did not redraw its window";
  xd::pulsar(ventana, XK_Escape);  // would close the window, and so end the editor
  xd::dormir(0.3);
  close(otro);
  EXPECT_TRUE(xd::esperar([&] { return leer(enCarpeta("enlace.txt")) == "1\n555555\n"; }, 15)) << leer(enCarpeta("enlace.txt"));
  EXPECT_NE(xd::buscarVentana(tituloPrincipal, 10), 0u) << "the editor did not come back from the save";
}

class GuardadoTubos : public Guardado {
 protected:
  void TearDown() override {
    for (pid_t lector : lectores) {
      kill(lector, SIGKILL);
      waitpid(lector, nullptr, 0);
    }
    Guardado::TearDown();
  }
  // A reader that has the pipe open before the save, then reads `cuantos`
  // bytes (all, for -1) one every `pausa` seconds, then leaves.
  void lector(const std::string& tubo, int cuantos, double pausa) {
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      const int fd = open(tubo.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0) _exit(1);
      fcntl(fd, F_SETFL, 0);
      // Until the editor opens the pipe, a read finds no writer and ends at
      // once, taking nothing: only bytes count.
      for (char c; cuantos != 0;) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0) _exit(1);
        if (n == 0) {
          xd::dormir(0.01);
          continue;
        }
        --cuantos;
        xd::dormir(pausa);
      }
      if (pausa < 0) pause();
      _exit(0);
    }
    lectores.push_back(hijo);
  }
  std::vector<pid_t> lectores;
};

TEST_F(GuardadoTubos, APipeThatDoesNotTakeTheMapNeitherKillsNorHangsTheEditor) {
  crearCarpeta();
  const std::string mapa = mapaDe(20000, "123456");  // more than a pipe holds
  escribirArchivo("grande.txt", mapa);
  // Judged against the editor's deadline for a reader that takes nothing
  // (10 s), which load can only lengthen: a reader that left fails the save
  // before the deadline could; the others only once it has passed. The
  // upper bounds only catch a save that waits twice as long.
  constexpr double plazo = 10;
  struct Caso {
    const char* que;
    int bytes;
    double pausa, minimo, maximo;
  } casos[] = {
      {"a reader that leaves after 10 bytes", 10, 0, 0, plazo - 1},
      {"a reader that never reads", 0, -1, plazo - 1, 2 * plazo + 5},
      {"a reader that takes a byte every 5 s", 3, 5, plazo - 1, 2 * plazo + 5},
  };
  arrancar();
  cargar("grande.txt");
  const Window ventana = abrir("Guardar");
  int n = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    const std::string tubo = "tubo" + std::to_string(n++);
    ASSERT_EQ(mkfifo(enCarpeta(tubo).c_str(), 0666), 0);
    lector(enCarpeta(tubo), caso.bytes, caso.pausa);
    xd::dormir(0.2);  // the reader has the pipe open
    nombrar(ventana, tubo);
    const auto empezado = std::chrono::steady_clock::now();
    aceptar(ventana);
    const Window alerta = xd::buscarDialogo(ventana, 30);
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - empezado).count();
    ASSERT_NE(alerta, 0u) << "no alert";
    std::printf("%s: alert after %.1f s\n", caso.que, segundos);
    EXPECT_GE(segundos, caso.minimo);
    EXPECT_LE(segundos, caso.maximo);
    xd::pulsar(alerta, XK_Escape);
    ASSERT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(alerta); }));
    ASSERT_TRUE(xd::ventanaVisible(ventana)) << "the save window stays for another name";
  }
  nombrar(ventana, "copia.txt");
  aceptar(ventana);
  ASSERT_TRUE(principalDeVuelta(30));
  EXPECT_TRUE(esperarArchivo("copia.txt") == mapa) << "the circuit saves elsewhere";

  // 32 KiB every 4 s, then the rest: the save takes over 10 s in all.
  ASSERT_EQ(mkfifo(enCarpeta("lento").c_str(), 0666), 0);
  const pid_t lento = fork();
  ASSERT_GE(lento, 0);
  if (lento == 0) {
    const int fd = open(enCarpeta("lento").c_str(), O_RDONLY);
    std::string leido;
    std::vector<char> trozo(32768);
    for (int vez = 0;; ++vez) {
      if (vez < 4) xd::dormir(4);
      const ssize_t n = read(fd, trozo.data(), trozo.size());
      if (n <= 0) break;
      leido.append(trozo.data(), static_cast<std::size_t>(n));
    }
    _exit(leido == mapa ? 0 : 1);
  }
  lectores.push_back(lento);
  const Window otra = abrir("Guardar");
  nombrar(otra, "lento");
  const auto empezado = std::chrono::steady_clock::now();
  aceptar(otra);
  ASSERT_TRUE(principalDeVuelta(60)) << "the save failed";
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - empezado).count();
  std::printf("a slow but steady reader: saved after %.1f s\n", segundos);
  EXPECT_GT(segundos, 10);
  int estado = -1;
  ASSERT_EQ(waitpid(lento, &estado, 0), lento);
  lectores.pop_back();
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the reader did not get the whole map";
}

}  // namespace
