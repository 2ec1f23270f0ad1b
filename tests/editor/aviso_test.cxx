// The save's failure alert on screens from 640 x 480 up: each a private X
// server of that size, the alert shown there by the toolkit and read back.
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Caja {
  int x = 0, y = 0, ancho = 0, alto = 0;
};

// What the alert-showing program printed of the alert.
struct Mostrado {
  int anchoPantalla = 0, altoPantalla = 0;
  Caja alerta;
  std::vector<std::pair<Caja, std::string>> botones;
  std::vector<std::pair<int, std::string>> lineas;
};

Mostrado mostrar(const std::string& pantalla, const std::vector<std::string>& argumentos) {
  const int salida = memfd_create("salida", MFD_CLOEXEC);
  const pid_t hijo = fork();
  if (hijo == 0) {
    std::vector<std::string> orden = {"env", "DISPLAY=" + pantalla, QUINDREL_MOSTRAR_AVISO};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (std::string& palabra : orden) argv.push_back(palabra.data());
    argv.push_back(nullptr);
    dup2(salida, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int estado = -1;
  waitpid(hijo, &estado, 0);
  EXPECT_EQ(estado, 0) << "the alert-showing program failed";
  std::string texto(static_cast<std::size_t>(lseek(salida, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(salida, texto.data(), texto.size(), 0), static_cast<ssize_t>(texto.size()));
  close(salida);
  Mostrado visto;
  std::istringstream lineas(texto);
  for (std::string linea; std::getline(lineas, linea);) {
    std::istringstream campos(linea);
    std::string que;
    campos >> que;
    Caja caja;
    if (que == "pantalla") {
      campos >> visto.anchoPantalla >> visto.altoPantalla;
    } else if (que == "alerta") {
      campos >> visto.alerta.x >> visto.alerta.y >> visto.alerta.ancho >> visto.alerta.alto;
    } else if (que == "boton") {
      std::string etiqueta;
      campos >> caja.x >> caja.y >> caja.ancho >> caja.alto >> etiqueta;
      visto.botones.emplace_back(caja, etiqueta);
    } else if (que == "linea") {
      int ancho = 0;
      campos >> ancho;
      campos.get();
      std::string resto;
      std::getline(campos, resto);
      visto.lineas.emplace_back(ancho, resto);
    }
  }
  return visto;
}

bool dentro(const Caja& caja, int ancho, int alto) {
  return caja.x >= 0 && caja.y >= 0 && caja.x + caja.ancho <= ancho && caja.y + caja.alto <= alto;
}

bool terminaEn(const std::string& texto, const std::string& fin) {
  return texto.size() >= fin.size() && texto.compare(texto.size() - fin.size(), fin.size(), fin) == 0;
}

std::string repetido(const std::string& parte, int veces) {
  std::string texto;
  for (int i = 0; i < veces; ++i) texto += parte;
  return texto;
}

// On each screen the whole alert and its "Cerrar" are on the screen, within
// 1,024 pixels; a long name and a long backup path are shortened in their
// middle only as much as the line needs (it ends within a few letters of
// the room), each keeping its file's own name; a short name is shown whole
// however long the reason is.
TEST(Aviso, OnEveryScreenTheAlertAndItsButtonAreOnItAndNamesAreShortenedOnlyAsNeeded) {
  const std::string carpetas = "/srv/" + repetido("carpeta-de-niveles/", 40);
  // The file's own name is long enough that an even cut of the whole would
  // lose part of it on the smallest screens.
  const std::string largo = carpetas + "nivel-final-de-la-montana.txt", corto = "nivel.txt";
  const std::string copia = carpetas + ".quindrel-copia-a1b2c3";
  const std::string enospc = std::to_string(ENOSPC), escribir = "4";
  for (const char* tamano : {"640x480", "800x600", "1280x1024"}) {
    SCOPED_TRACE(tamano);
    pid_t servidor = -1;
    const std::string pantalla = lanzarXvfb(servidor, std::string(tamano) + "x24");
    const struct {
      const char* que;
      std::string nombre, copia;
    } casos[] = {
        {"a long name and a long backup path", largo, copia},
        {"a short name and a long backup path", corto, copia},
        {"a long name, no backup", largo, ""},
    };
    for (const auto& caso : casos) {
      SCOPED_TRACE(caso.que);
      std::vector<std::string> argumentos = {caso.nombre, enospc, escribir};
      if (!caso.copia.empty()) argumentos.push_back(caso.copia);
      const Mostrado visto = mostrar(pantalla, argumentos);
      ASSERT_GT(visto.anchoPantalla, 0) << "no alert was read back";
      // The toolkit keeps 4 pixels each side for a window manager's frame.
      const int room = std::min(visto.anchoPantalla - 8, 1024);
      EXPECT_LE(visto.alerta.ancho, room);
      EXPECT_TRUE(dentro(visto.alerta, visto.anchoPantalla, visto.altoPantalla))
          << visto.alerta.x << "," << visto.alerta.y << " " << visto.alerta.ancho << "x" << visto.alerta.alto;
      ASSERT_EQ(visto.botones.size(), 1u);
      EXPECT_EQ(visto.botones[0].second, "Cerrar");
      EXPECT_TRUE(dentro(visto.botones[0].first, visto.anchoPantalla, visto.altoPantalla));
      ASSERT_GE(visto.lineas.size(), 2u);
      // The text may take the alert's width less its icon and margins.
      const int texto = room - 90;
      for (const auto& [ancho, linea] : visto.lineas) EXPECT_LE(ancho, texto) << linea;
      const auto& [anchoNombre, nombre] = visto.lineas.front();
      if (caso.nombre == corto) {
        EXPECT_EQ(nombre, "No se pudo guardar el circuito en «nivel.txt»:");
      } else {
        EXPECT_TRUE(terminaEn(nombre, "/nivel-final-de-la-montana.txt»:")) << nombre;
        EXPECT_NE(nombre.find("\xE2\x80\xA6"), std::string::npos) << nombre;
        EXPECT_NE(nombre.find("«/srv"), std::string::npos) << nombre;
        EXPECT_GT(anchoNombre, texto - 40) << "shortened more than needed: " << nombre;
      }
      const std::string& ultima = visto.lineas.back().second;
      if (!caso.copia.empty()) {
        EXPECT_TRUE(terminaEn(ultima, "/.quindrel-copia-a1b2c3")) << ultima;
        const std::size_t puntos = ultima.find("\xE2\x80\xA6");
        ASSERT_NE(puntos, std::string::npos) << ultima;
        EXPECT_GT(visto.lineas.back().first, texto - 40) << "shortened more than needed: " << ultima;
      }
      std::string razon;
      for (std::size_t i = 1; i < visto.lineas.size(); ++i) razon += visto.lineas[i].second + " ";
      EXPECT_EQ(razon.rfind("no queda espacio en el disco (al escribir el mapa)", 0), 0u) << razon;
    }
    pararXvfb(servidor);
  }
}

}  // namespace
