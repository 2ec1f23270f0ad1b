/*
 * Holds the state and tools the measurements share: the run's size and folder, generated map
 * files, a clock, medians, a way to run this program again, and the cheapest forms of a load and a
 * save. The functions that read or fill circuito need that list to exist, and carpeta must be set
 * before a map or a saved file is written. Times are in seconds throughout.
 */
#include "comun.h"

#include "editor/ventana.h"
#include "nucleo/lectura.h"
#include "nucleo/lineas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>

bool pequeno = false;
std::string carpeta;

// Wraps after 900000 rows to stay at six digits: row 899999 is 999999 and row 900000 is 100000
// again.
std::string filaNumero(int i) { return std::to_string(100000 + i % 900000); }

std::string mapa(int filas) {
  // Remembers the sizes written by this process, so later calls return the name without touching
  // the file.
  static std::vector<int> hechos;
  const std::string nombre = carpeta + "/mapa-" + std::to_string(filas) + ".txt";
  if (std::find(hechos.begin(), hechos.end(), filas) == hechos.end()) {
    std::string bytes = std::to_string(filas) + "\n";
    for (int i = 0; i < filas; ++i) bytes += filaNumero(i) + "\n";
    std::ofstream(nombre, std::ios::binary) << bytes;
    hechos.push_back(filas);
  }
  return nombre;
}

void llenar(int filas) {
  circuito->clear();
  for (int i = 0; i < filas; ++i) circuito->add(filaNumero(i).c_str());
}

double ahora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy because it sorts. The list must not be empty; with an even count it returns the
// upper of the two middle values, so {1, 2, 3, 4} gives 3.
double mediana(std::vector<double> valores) {
  std::sort(valores.begin(), valores.end());
  return valores[valores.size() / 2];
}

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
    // /proc/self/exe is the running program itself, wherever it was started from; main picks the
    // child's job from the words.
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  // The parent must give up its own writing end, or read would never report the end of the output.
  // It also reads to the end before waiting, since a child blocked on a full pipe would not exit.
  close(tubo[1]);
  std::string salida;
  char trozo[256];
  for (ssize_t n; (n = read(tubo[0], trozo, sizeof trozo)) > 0;) salida.append(trozo, static_cast<std::size_t>(n));
  close(tubo[0]);
  waitpid(pid, nullptr, 0);
  return salida;
}

std::string bytesDelCircuito() {
  return bytesDeMapa(static_cast<std::size_t>(circuito->size()),
                     [](std::size_t k) { return circuito->text(static_cast<int>(k)); });
}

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

std::size_t recorrerLista() {
  std::size_t bytes = 0;
  // Lines count from 1. Going upwards lets the list step on from the line it found last instead of
  // searching for each one.
  for (int k = 1; k <= circuito->size(); ++k) bytes += std::strlen(circuito->text(k));
  return bytes;
}

void guardarLimite(const std::string& destino, std::string_view bytes) {
  // Made in the same folder as the destination, so that the rename stays within one file system
  // and replaces the old file in one step.
  std::string temporal = carpeta + "/.limite-XXXXXX";
  const int fd = mkostemp(temporal.data(), O_CLOEXEC);
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    const std::size_t trozo = std::min<std::size_t>(bytes.size() - hecho, 1 << 20);
    const ssize_t n = write(fd, bytes.data() + hecho, trozo);
    if (n <= 0) std::abort();
    // Starts writing this piece to the disk without waiting for it, which leaves less for fsync to
    // do at the end.
    sync_file_range(fd, static_cast<off_t>(hecho), n, SYNC_FILE_RANGE_WRITE);
    hecho += static_cast<std::size_t>(n);
  }
  // The contents must be on the disk before the rename, or a crash could leave the new name on an
  // incomplete file. The folder is flushed afterwards because the rename itself is a change to the
  // folder.
  fsync(fd);
  close(fd);
  rename(temporal.c_str(), destino.c_str());
  const int dir = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY);
  fsync(dir);
  close(dir);
}

void cargarLimite(Fl_Browser* lista, const std::string& nombre) {
  lista->clear();
  const int fd = open(nombre.c_str(), O_RDONLY);
  struct stat datos {};
  fstat(fd, &datos);
  const std::size_t tamano = static_cast<std::size_t>(datos.st_size);
  // The extra byte holds the terminator of a last line that has no newline.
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

void cargarLimiteEnBloques(Fl_Browser* lista, const std::string& nombre) {
  lista->clear();
  const int fd = open(nombre.c_str(), O_RDONLY);
  std::vector<char> bloque(bloqueDeLectura + 1);
  std::string resto;
  for (ssize_t n; (n = read(fd, bloque.data(), bloqueDeLectura)) > 0;) {
    char* p = bloque.data();
    char* const fin = p + n;
    for (char* lf; (lf = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(fin - p))));) {
      *lf = '\0';
      if (resto.empty()) {
        lista->add(p);
      } else {
        lista->add((resto + p).c_str());
        resto.clear();
      }
      p = lf + 1;
    }
    // Keeps the start of a line cut by the end of the block. With blocks "12\n34" and "56\n", the
    // first adds "12" and keeps "34", and the second adds "3456".
    resto.append(p, fin);
  }
  close(fd);
}
