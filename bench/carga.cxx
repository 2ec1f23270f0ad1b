/*
 * Times loads of a map into the circuit list against three others: a plain read and fill, the
 * toolkit's loader, and both kinds of load in a fresh process. medirCargas drives it all; for the
 * cold figures it starts this program again through cargaEnFrioDe, and cargaEnFrio in that child
 * prints one number, which the parent parses. The map file is the same one throughout, except for
 * the run at a tenth of the rows.
 */
#include "carga.h"

#include "comun.h"
#include "editor/ventana.h"
#include "mapfile/mapfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

// Fl_Browser::load makes a line of the count at the top and an empty one after the last newline.
// For "2\n100000\n100001\n" it adds four lines, and the two removals leave the two rows.
void cargarConElToolkit(const std::string& nombre) {
  circuito->load(nombre.c_str());
  circuito->remove(1);
  circuito->remove(circuito->size());
}

int cargaEnFrio(const char* quien, const char* nombre) {
  double tiempo;
  if (std::strcmp(quien, "nuestro") == 0) {
    ventana();
    tiempo = cronometrar([&] { cargarCircuito(nombre); });
  } else {
    // The list becomes a child of this window, which is the current group until end(), and is
    // deleted along with it.
    Fl_Double_Window ventanaSola(536, 625);
    Fl_Browser* lista = new Fl_Browser(330, 25, 95, 465);
    ventanaSola.end();
    lista->add("fuentes");  // the font set up, as the editor's credits do
    tiempo = cronometrar([&] { cargarLimiteEnBloques(lista, nombre); });
  }
  std::printf("%.9f\n", tiempo);
  return 0;
}

namespace {

// Drops the file from the page cache, so that the next read comes from the
// disk: a cold disk, not only a cold process.
void olvidar(const std::string& nombre) {
  // POSIX_FADV_DONTNEED drops clean pages but not dirty ones, so the data is written out first.
  // The length 0 means up to the end of the file.
  const int fd = open(nombre.c_str(), O_RDONLY);
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

double cargaEnFrioDe(const char* quien, const std::string& nombre) {
  olvidar(nombre);
  return std::atof(enOtroProceso({"--frio", quien, nombre}).c_str());
}

double porFila(int filas) {
  const std::string nombre = mapa(filas);
  std::vector<double> t;
  for (int i = 0; i < repeticiones(); ++i) t.push_back(cronometrar([&] { cargarCircuito(nombre.c_str()); }));
  return mediana(t) / filas;
}

}  // namespace

Cargas medirCargas(int n) {
  Cargas c{};
  const std::string nombre = mapa(n);
  // Our load is timed twice, once beside each rival, so that each ratio compares runs that took
  // turns.
  std::tie(c.nuestra, c.limite) = medianas(
      repeticiones(), [&] { cargarCircuito(nombre.c_str()); }, [&] { cargarLimite(circuito, nombre); });
  std::tie(c.nuestraOtraVez, c.toolkit) = medianas(
      repeticiones(), [&] { cargarCircuito(nombre.c_str()); }, [&] { cargarConElToolkit(nombre); });
  c.porFila = porFila(n);
  c.porFilaDecimo = porFila(n / 10);
  circuito->clear();
  std::vector<double> nuestras, limites;
  for (int i = 0; i < (pequeno ? 1 : 11); ++i) {
    nuestras.push_back(cargaEnFrioDe("nuestro", nombre));
    limites.push_back(cargaEnFrioDe("limite", nombre));
  }
  c.fria = mediana(nuestras);
  c.friaLimite = mediana(limites);
  return c;
}
