// Writing the circuit to map files and reading it back.
#include "editor.h"
#include "mapfile/mapfile.h"
#include "support/reglas.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Filas = std::vector<std::string>;
using namespace std::string_literals;

using MapFile = EditorConCarpeta;

TEST_F(MapFile, SavesTheCircuitByteForByte) {
  const std::string mapa = camino("mapa.txt");
  ponerFilas({"123456", "123456"});
  circuito->value(2);
  text->value("12");
  ASSERT_TRUE(guardarCircuito(mapa.c_str()));
  EXPECT_EQ(leer(mapa), "2\n123456\n123456\n");
  EXPECT_EQ(leer(mapa).size(), 16u);
  EXPECT_EQ(filas(), (Filas{"123456", "123456"}));
  EXPECT_EQ(circuito->value(), 2) << "saving keeps the selected row";
  EXPECT_STREQ(text->value(), "12");
}

// A map of several pieces goes to the disk whole and in order.
TEST_F(MapFile, ALargeCircuitIsSavedWhole) {
  Filas grandes;
  std::string esperado = "300000\n";
  for (int i = 0; i < 300000; ++i) {
    grandes.push_back(std::to_string(100000 + i));
    esperado += grandes.back() + "\n";
  }
  ponerFilas(grandes);
  const std::string mapa = camino("grande.txt");
  ASSERT_TRUE(guardarCircuito(mapa.c_str()));
  EXPECT_TRUE(leer(mapa) == esperado);
}

TEST_F(MapFile, EmptyCircuitAndOverwrite) {
  const std::string mapa = camino("mapa.txt");
  escribir(mapa, "3\n111111\n222222\n333333\n");
  ASSERT_TRUE(guardarCircuito(mapa.c_str()));
  EXPECT_EQ(leer(mapa), "0\n") << "a longer old file leaves nothing behind";
  ponerFilas({"x"});
  cargarCircuito(mapa.c_str());
  EXPECT_EQ(filas(), Filas{});
}

TEST_F(MapFile, RowsWithLineBytesFollowTheByteRules) {
  const std::string mapa = camino("mapa.txt");
  ponerFilas({"12\n34", "ab\r", "", "end"});
  ASSERT_TRUE(guardarCircuito(mapa.c_str()));
  EXPECT_EQ(leer(mapa), "4\n12\r\n34\nab\r\n\nend\n");
  cargarCircuito(mapa.c_str());
  EXPECT_EQ(filas(), (Filas{"12", "34", "ab", "", "end"}));
}

// The same table as the core's splitter: a load holds every line but the
// first and the last.
TEST_F(MapFile, LoadsByTheReadingRules) {
  const std::string mapa = camino("leido.txt");
  for (const CasoDeLectura& caso : casosDeLectura()) {
    SCOPED_TRACE(caso.nombre);
    escribir(mapa, caso.bytes);
    ponerFilas({"old"});
    elegir(1);
    text->value("keep");
    cargarCircuito(mapa.c_str());
    const Filas esperadas =
        caso.lineas.size() < 2 ? Filas{} : Filas(caso.lineas.begin() + 1, caso.lineas.end() - 1);
    EXPECT_EQ(filasSegunLasReglas(caso.bytes), esperadas) << "the model";
    EXPECT_EQ(filas(), esperadas);
    EXPECT_EQ(circuito->value(), 0);
    EXPECT_STREQ(text->value(), "keep") << "loading never touches the row field";
  }
}

TEST_F(MapFile, ACrLfFileIsWrittenBackWithLf) {
  const std::string dos = camino("dos.txt"), unix = camino("unix.txt");
  escribir(dos, "2\r\n123456\r\n654321\r\n");
  cargarCircuito(dos.c_str());
  ASSERT_TRUE(guardarCircuito(unix.c_str()));
  EXPECT_EQ(leer(unix), "2\n123456\n654321\n");
}

// A file is read a block at a time; lines cross the blocks whole.
TEST_F(MapFile, ALongFileReadsTheSameAcrossItsBlocks) {
  Filas esperadas;
  std::string bytes = "200000\r\n";
  for (int i = 0; i < 200000; ++i) {
    esperadas.push_back(std::to_string(100000 + i));
    bytes += esperadas.back() + (i % 3 ? "\r\n" : "\n");
  }
  const std::string mapa = camino("largo.txt");
  escribir(mapa, bytes + "\x1a" + std::string(100000, '9'));
  cargarCircuito(mapa.c_str());
  EXPECT_TRUE(filas() == esperadas) << "the rows read across blocks differ";
}

// What never ends, or may never send anything, is not read at all: the
// load neither hangs nor fills the memory, and the circuit is empty.
TEST_F(MapFile, PipesAndDevicesReadAsNothing) {
  const std::string tubo = camino("tubo");
  ASSERT_EQ(mkfifo(tubo.c_str(), 0600), 0);
  for (const std::string& nombre : {tubo, "/dev/zero"s, "/dev/urandom"s}) {
    SCOPED_TRACE(nombre);
    ponerFilas({"111111"});
    cargarCircuito(nombre.c_str());
    EXPECT_EQ(filas(), Filas{});
  }
}

// What is no regular file is not even opened for reading: opening a device
// can act on it, and opening a pipe releases a writer waiting for a reader.
TEST_F(MapFile, ALoadNeverOpensWhatItWillNotRead) {
  const std::string tubo = camino("tubo");
  ASSERT_EQ(mkfifo(tubo.c_str(), 0600), 0);
  const pid_t escritor = fork();
  ASSERT_GE(escritor, 0);
  if (escritor == 0) {
    open(tubo.c_str(), O_WRONLY);  // waits for a reader
    _exit(0);
  }
  // Where the kernel has the writer wait: it sleeps there until a reader
  // opens the pipe, and once woken never sleeps there again.
  const auto esperaAlLector = [escritor] {
    std::string donde;
    std::ifstream("/proc/" + std::to_string(escritor) + "/wchan") >> donde;
    return donde == "wait_for_partner";
  };
  for (int vez = 0; vez < 10000 && !esperaAlLector(); ++vez) usleep(1000);
  ASSERT_TRUE(esperaAlLector()) << "the writer never waited for a reader";
  ponerFilas({"111111"});
  cargarCircuito(tubo.c_str());
  EXPECT_EQ(filas(), Filas{});
  EXPECT_TRUE(esperaAlLector()) << "the load opened the pipe: the writer went on";
  kill(escritor, SIGKILL);
  waitpid(escritor, nullptr, 0);
}

TEST_F(MapFile, NothingToReadLeavesAnEmptyCircuit) {
  for (const std::string& nombre : {""s, camino("missing.txt"), carpeta}) {
    SCOPED_TRACE(nombre);
    ponerFilas({"111111", "222222"});
    cargarCircuito(nombre.c_str());
    EXPECT_EQ(filas(), Filas{});
  }
}

TEST_F(MapFile, AFailedSaveSaysWhyAndChangesNothing) {
  const std::string ocupado = camino("folder");
  mkdir(ocupado.c_str(), 0700);
  struct Caso {
    std::string nombre;
    int error;
  } casos[] = {
      {"", ENOENT},
      {camino("no/such/folder.txt"), ENOENT},
      {ocupado, EISDIR},
      {"/dev/full", ENOSPC},  // opens, then the disk is full
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ponerFilas({"123456", "654321"});
    circuito->value(1);
    text->value("12");
    errno = 0;
    EXPECT_FALSE(guardarCircuito(caso.nombre.c_str()));
    EXPECT_EQ(errno, caso.error);
    EXPECT_EQ(filas(), (Filas{"123456", "654321"}));
    EXPECT_EQ(circuito->value(), 1);
    EXPECT_STREQ(text->value(), "12");
  }
}

}  // namespace
