// merge, judged by git merge-file on the rows alone, and as git's merge
// driver in real repositories.
#include "orden.h"

#include <algorithm>

namespace {

class Merge : public Carpeta {};
class MergeGit : public Git {};

// The three sides of a merge in `carpeta`, as maps (base.txt, ours.txt,
// theirs.txt) and as their rows alone (.filas), for git merge-file.
void escribirLados(const std::string& carpeta, const std::vector<std::string>& base,
                   const std::vector<std::string>& nuestra, const std::vector<std::string>& suya) {
  for (const auto& [nombre, filas] : {std::pair{"base", &base}, {"ours", &nuestra}, {"theirs", &suya}}) {
    escribir(carpeta + "/" + nombre + ".txt", mapaDe(*filas));
    escribir(carpeta + "/" + nombre + ".filas", soloFilas(*filas));
  }
}

// The rows a merged map holds once each conflict is settled for ours.
std::size_t filasConLasNuestras(const std::string& cuerpo) {
  std::size_t n = 0;
  // True outside a conflict and in its first part, which is ours. The base part that --diff3 adds
  // and theirs turn it off until the closing marker. For 111111, <<<<<<<, 999999, =======, 888888,
  // >>>>>>>, 333333 the count is 3: 111111, 999999 and 333333.
  bool fuera = true;
  std::istringstream lineas(cuerpo);
  for (std::string l; std::getline(lineas, l);) {
    // An opening marker changes no state, since what follows it is our side and counts like the
    // rows before it.
    if (l.rfind("<<<<<<<", 0) == 0) continue;
    if (l.rfind("|||||||", 0) == 0 || l.rfind("=======", 0) == 0) {
      fuera = false;
      continue;
    }
    if (l.rfind(">>>>>>>", 0) == 0) {
      fuera = true;
      continue;
    }
    if (fuera) ++n;
  }
  return n;
}


TEST_F(Merge, MergeIsCleanAndConflictsExactlyWhereGitMergeFileIs) {
  Azar azar(1612, 0);
  int limpias = 0, conflictos = 0;
  for (int caso = 0; caso < 150; ++caso) {
    SCOPED_TRACE(caso);
    azar.tipos.clear();
    const std::size_t tipos = std::vector<std::size_t>{3, 6, 12, 200}[azar.hasta(3)];
    for (std::size_t i = 0; i < tipos; ++i) azar.tipos.push_back(azar.filaNueva());
    const std::vector<std::string> base = azar.filas(std::vector<std::size_t>{0, 1, 8, 30, 120}[azar.hasta(4)]);
    const std::vector<std::string> nuestra = azar.editar(base, azar.hasta(5));
    const std::vector<std::string> suya = azar.editar(base, azar.hasta(5));
    const bool diff3 = azar.hasta(3) == 0;
    escribirLados(carpeta, base, nuestra, suya);
    std::vector<std::string> git = {"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs"};
    std::vector<std::string> nuestro = {"merge", "-o", "m.txt"};
    if (diff3) git.push_back("--diff3"), nuestro.push_back("--diff3");
    git.insert(git.end(), {"ours.filas", "base.filas", "theirs.filas"});
    nuestro.insert(nuestro.end(), {"base.txt", "ours.txt", "theirs.txt"});
    const Salida g = correr(git, carpeta);
    const Salida m = mapa(nuestro, carpeta);
    ASSERT_LT(g.estado, 128) << g.err;
    EXPECT_EQ(m.estado, g.estado == 0 ? 0 : 1) << m.err;
    const std::string hecho = leer(en("m.txt"));
    EXPECT_EQ(sinCuenta(hecho), g.out);
    EXPECT_EQ(hecho.substr(0, hecho.find('\n')), std::to_string(filasConLasNuestras(g.out)));
    ++(g.estado == 0 ? limpias : conflictos);
  }
  // The table holds plenty of both.
  EXPECT_GT(limpias, 30);
  EXPECT_GT(conflictos, 30);
}

// --ours, --theirs and --union settle every conflict as git merge-file's
// do, and the count is then the result's rows; two of them are refused.
TEST_F(Merge, OursTheirsAndUnionSettleEachConflictAsGitMergeFileDoes) {
  Azar azar(2027, 0);
  int resueltos = 0;
  for (int caso = 0; caso < 60; ++caso) {
    SCOPED_TRACE(caso);
    azar.tipos.clear();
    for (std::size_t i = 0; i < 6; ++i) azar.tipos.push_back(azar.filaNueva());
    const std::vector<std::string> base = azar.filas(std::vector<std::size_t>{1, 8, 30}[azar.hasta(2)]);
    const std::vector<std::string> nuestra = azar.editar(base, 1 + azar.hasta(4));
    const std::vector<std::string> suya = azar.editar(base, 1 + azar.hasta(4));
    escribirLados(carpeta, base, nuestra, suya);
    const bool conflicto = correr({"git", "merge-file", "-p", "ours.filas", "base.filas", "theirs.filas"}, carpeta).estado != 0;
    resueltos += conflicto;
    for (const char* favor : {"--ours", "--theirs", "--union"}) {
      SCOPED_TRACE(favor);
      const Salida g = correr({"git", "merge-file", "-p", favor, "ours.filas", "base.filas", "theirs.filas"}, carpeta);
      ASSERT_EQ(g.estado, 0) << g.err;
      const Salida m = mapa({"merge", favor, "-o", "m.txt", "base.txt", "ours.txt", "theirs.txt"}, carpeta);
      EXPECT_EQ(m.estado, 0) << m.err;
      const std::string hecho = leer(en("m.txt"));
      EXPECT_EQ(sinCuenta(hecho), g.out);
      EXPECT_EQ(hecho.substr(0, hecho.find('\n')), std::to_string(lineasDe(g.out).size()));
    }
  }
  EXPECT_GT(resueltos, 20) << "the table holds conflicts to settle";
  const Salida dos = mapa({"merge", "--ours", "--union", "base.txt", "ours.txt", "theirs.txt"}, carpeta);
  EXPECT_EQ(dos.estado, 2);
  EXPECT_EQ(dos.err, "quindrel-map: --union: settles conflicts one way and --ours another; give one of them\n");
}

// The count after a conflict is the rows outside the markers and those of
// our side, as the page says: an our last row that lost its line end is
// one (the marker after it gives it one), CR LF markers are markers, and a
// row like a marker of another size is a row.
TEST_F(Merge, TheCountAfterAConflictIsTheRowsOutsideAndOurs) {
  const struct {
    const char* que;
    std::string base, nuestra, suya;
    std::vector<std::string> opciones;
    std::string cuenta;
  } casos[] = {
      {"our last row without its line end", "2\n111111\n222222\n", "2\n111111\n333333", "2\n111111\n444444\n", {}, "2"},
      {"the base's rows shown too", "2\n111111\n222222\n", "3\n111111\n333333\n555555\n", "2\n111111\n444444\n",
       {"--diff3"}, "3"},
      {"CR LF", "2\r\n111111\r\n222222\r\n", "2\r\n111111\r\n333333\r\n", "3\r\n111111\r\n444444\r\n666666\r\n",
       {"--diff3"}, "2"},
      {"rows like markers of another size", "2\n<<<<<<<<<\n222222\n", "2\n<<<<<<<<<\n333333\n", "2\n<<<<<<<<<\n444444\n",
       {}, "2"},
      {"markers of size 3", "2\n111111\n222222\n", "2\n111111\n333333\n", "2\n111111\n444444\n", {"--marker-size", "3"}, "2"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("base.txt"), caso.base);
    escribir(en("ours.txt"), caso.nuestra);
    escribir(en("theirs.txt"), caso.suya);
    std::vector<std::string> orden = {"merge", "-o", "m.txt", "base.txt", "ours.txt", "theirs.txt"};
    orden.insert(orden.begin() + 1, caso.opciones.begin(), caso.opciones.end());
    EXPECT_EQ(mapa(orden, carpeta).estado, 1);
    const std::string hecho = leer(en("m.txt"));
    EXPECT_EQ(hecho.substr(0, hecho.find_first_of("\r\n")), caso.cuenta) << hecho;
  }
}

TEST_F(Merge, WhatIsNoMapMergesLineByLineAsGitDoes) {
  const struct {
    const char* que;
    std::string base, nuestra, suya;
  } casos[] = {
      {"prose", "uno\ndos\ntres\ncuatro\ncinco\n", "uno\nDOS\ntres\ncuatro\ncinco\n", "uno\ndos\ntres\ncuatro\nCINCO\n"},
      {"prose in conflict", "a\nb\nc\n", "a\nB\nc\n", "a\nbb\nc\n"},
      {"no last line end", "a\nb\nc", "a\nB\nc", "a\nb\nC"},
      {"a map with a short row", "2\n123456\n12\n", "3\n000000\n123456\n12\n", "2\n123456\n12\n"},
      {"CR LF lines in conflict", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", "a\r\nX\r\nc\r\n"},
      {"one line each, changed on both sides", "uno\n", "dos\n", "tres\n"},
      {"an empty base", "", "dos\n", "tres\n"},
      {"words for a first line, then rows", "Nivel 1\n111111\n222222\n", "Nivel 2\n111111\n222222\n",
       "Nivel 1\n111111\n333333\n"},
      {"a first line of digits never ended", "12", "13", "14"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    escribir(en("base"), caso.base);
    escribir(en("ours"), caso.nuestra);
    escribir(en("theirs"), caso.suya);
    const Salida g = correr({"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs", "ours", "base", "theirs"},
                            carpeta);
    const Salida m = mapa({"merge", "base", "ours", "theirs"}, carpeta);
    EXPECT_EQ(m.estado, g.estado == 0 ? 0 : 1) << m.err;
    EXPECT_EQ(leer(en("ours")), g.out);
  }
  // Conflicts with only lines of no letter or digit between them are
  // joined as git joins them, whatever bytes the user's locale calls letters.
  escribir(en("base"), "a\n\xe9\n\xe9\n\xe9\n\xe9\nb\n");
  escribir(en("ours"), "A\n\xe9\n\xe9\n\xe9\n\xe9\nB\n");
  escribir(en("theirs"), "1\n\xe9\n\xe9\n\xe9\n\xe9\n2\n");
  const Salida juntos = correr({"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs", "ours", "base",
                                "theirs"},
                               carpeta);
  EXPECT_EQ(std::count(juntos.out.begin(), juntos.out.end(), '<'), 7);
  const Salida latin1 = mapa({"merge", "-o", "-", "base", "ours", "theirs"}, carpeta, enLatin1());
  EXPECT_EQ(latin1.estado, 1) << latin1.err;
  EXPECT_EQ(latin1.out, juntos.out);

  escribir(en("bin"), std::string("a\0b\n", 4));
  const Salida binario = mapa({"merge", "base", "bin", "theirs"}, carpeta);
  EXPECT_EQ(binario.estado, 2);
  EXPECT_EQ(binario.err, "quindrel-map: bin: cannot merge binary files\n");
  EXPECT_EQ(leer(en("bin")), std::string("a\0b\n", 4));
}

// The rows the editor reads from what follows a count line: here every
// line ends in LF, and 0x1A ends the file.
std::size_t filasLeidas(const std::string& cuerpo) {
  // With no 0x1A in the text, find gives npos and substr keeps it all.
  const std::string leido = cuerpo.substr(0, cuerpo.find('\x1a'));
  // Counts line ends, so a last line without one adds nothing. "000000\n111111\n" followed by 0x1A
  // and more bytes gives 2, whatever comes after that byte.
  return static_cast<std::size_t>(std::count(leido.begin(), leido.end(), '\n'));
}

TEST_F(Merge, AMapsRowsMergeByteForByteAsGitMergesThem) {
  const struct {
    const char* que;
    std::string base, nuestra, suya;
    std::string finDeCuenta;  // as ours ends it, or theirs when ours is empty
  } casos[] = {
      {"a short row on our side", "3\n111111\n222222\n333333\n", "3\n111111\n22222\n333333\n",
       "4\n111111\n222222\n333333\n444444\n", "\n"},
      {"a letter in their row", "3\n111111\n222222\n333333\n", "4\n000000\n111111\n222222\n333333\n",
       "3\n111111\n222222\n3a3333\n", "\n"},
      {"no last line end", "3\n111111\n222222\n333333", "3\n111111\n999999\n333333",
       "4\n000000\n111111\n222222\n333333", "\n"},
      {"CR LF rows", "2\r\n111111\r\n222222\r\n", "3\r\n000000\r\n111111\r\n222222\r\n",
       "3\r\n111111\r\n222222\r\n333333\r\n", "\r\n"},
      {"CR LF rows in conflict", "2\r\n111111\r\n222222\r\n", "2\r\n111111\r\n999999\r\n",
       "2\r\n111111\r\n888888\r\n", "\r\n"},
      {"bytes after 0x1A", "1\n111111\n\x1a" "cola", "2\n000000\n111111\n\x1a" "cola",
       "1\n111111\n\x1a" "otra cola", "\n"},
      {"a count line ended by NUL", std::string("1\0" "111111\n", 9), std::string("2\0" "000000\n111111\n", 16),
       std::string("1\0" "222222\n", 9), std::string("\0", 1)},
      {"an empty base", "", "1\n111111\n", "1\n222222\n", "\n"},
      {"every row gone on our side", "2\n111111\n222222\n", "", "3\n111111\n222222\n333333\n", "\n"},
      {"a conflict with rows around it", "4\n111111\n222222\n333333\n444444\n",
       "5\n000000\n111111\n999999\n333333\n444444\n", "3\n111111\n888888\n777777\n", "\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    const std::string* lados[] = {&caso.base, &caso.nuestra, &caso.suya};
    const char* nombres[] = {"base", "ours", "theirs"};
    for (int i = 0; i < 3; ++i) {
      escribir(en(std::string(nombres[i]) + ".txt"), *lados[i]);
      const std::size_t cuenta = lados[i]->empty() ? 0 : lados[i]->find_first_not_of("0123456789") + (lados[i]->find("\r\n") == 1 ? 2 : 1);
      escribir(en(std::string(nombres[i]) + ".filas"), lados[i]->substr(cuenta));
    }
    const std::vector<std::string> git = {"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs",
                                          "ours.filas", "base.filas", "theirs.filas"};
    std::vector<std::string> nuestras = git;
    nuestras.insert(nuestras.begin() + 3, "--ours");
    const Salida g = correr(git, carpeta);
    const Salida conNuestras = correr(nuestras, carpeta);
    const Salida m = mapa({"merge", "-o", "m.txt", "base.txt", "ours.txt", "theirs.txt"}, carpeta);
    ASSERT_LT(g.estado, 128) << g.err;
    EXPECT_EQ(m.estado, g.estado == 0 ? 0 : 1) << m.err;
    EXPECT_EQ(leer(en("m.txt")), std::to_string(filasLeidas(conNuestras.out)) + caso.finDeCuenta + g.out);
  }
}

TEST_F(Merge, MergeTakesGitsLabelsAndMarkerSize) {
  escribir(en("base.txt"), mapaDe({"111111", "222222", "333333"}));
  escribir(en("ours.txt"), mapaDe({"111111", "999999", "333333"}));
  escribir(en("theirs.txt"), mapaDe({"111111", "888888", "333333"}));
  const Salida s = mapa({"merge", "-L", "HEAD", "-L", "ancestro", "-L", "rama", "--diff3", "--marker-size", "9",
                         "-o", "-", "base.txt", "ours.txt", "theirs.txt"},
                        carpeta);
  EXPECT_EQ(s.estado, 1);
  EXPECT_EQ(s.out, "3\n111111\n<<<<<<<<< HEAD\n999999\n||||||||| ancestro\n222222\n=========\n888888\n>>>>>>>>> rama\n333333\n");
  EXPECT_EQ(leer(en("ours.txt")), mapaDe({"111111", "999999", "333333"}));
  // -L takes one value each time, as git's does: the files may follow it,
  // and the options come after them.
  const Salida una = mapa({"merge", "-L", "nuestra", "base.txt", "ours.txt", "theirs.txt", "-o", "-", "--diff3"}, carpeta);
  EXPECT_EQ(una.estado, 1) << una.err;
  EXPECT_EQ(una.out, "3\n111111\n<<<<<<< nuestra\n999999\n||||||| base\n222222\n=======\n888888\n>>>>>>> theirs\n333333\n");
  // Any size git passes: as asked while a marker line, with the longest
  // label, is one line of the editor's (1023 bytes), else the longest that
  // is, said on stderr; markers as git merge-file draws them at that size.
  escribir(en("base.filas"), "111111\n222222\n333333\n");
  escribir(en("ours.filas"), "111111\n999999\n333333\n");
  escribir(en("theirs.filas"), "111111\n888888\n333333\n");
  struct Tamano {
    std::vector<std::string> etiquetas;
    std::string pedido;
    std::size_t tamano;
    bool avisa;
  };
  std::vector<Tamano> tamanos = {
      {{"ours", "base", "theirs"}, "120", 120, false},
      {{"ours", "base", "theirs"}, "5000", 1016, true},
      {{"ours", "base", "theirs"}, "99999999999", 1016, true},
      {{"", "", ""}, "7", 7, false},  // git writes a blank after a marker with an empty label
      {{std::string(1000, 'y'), "base", "theirs"}, "100", 22, true},
  };
  // Each label at the longest whose marker line is one line of 1023 bytes,
  // at the default size and at a size that must shrink to 7 for it.
  for (std::size_t i = 0; i < 3; ++i) {
    for (const char* pedido : {"7", "5000"}) {
      std::vector<std::string> etiquetas = {"ours", "base", "theirs"};
      etiquetas[i] = std::string(1015, 'x');
      tamanos.push_back({etiquetas, pedido, 7, std::string(pedido) != "7"});
    }
  }
  for (const auto& t : tamanos) {
    SCOPED_TRACE(t.pedido + " " + std::to_string(t.etiquetas[0].size()) + " " + std::to_string(t.etiquetas[1].size()) +
                 " " + std::to_string(t.etiquetas[2].size()));
    std::vector<std::string> nuestro = {"merge", "--diff3", "--marker-size", t.pedido, "-o", "-"};
    std::vector<std::string> git = {"git", "merge-file", "-p", "--diff3", "--marker-size", std::to_string(t.tamano)};
    for (const std::string& etiqueta : t.etiquetas) {
      nuestro.insert(nuestro.end(), {"-L", etiqueta});
      git.insert(git.end(), {"-L", etiqueta});
    }
    nuestro.insert(nuestro.end(), {"base.txt", "ours.txt", "theirs.txt"});
    git.insert(git.end(), {"ours.filas", "base.filas", "theirs.filas"});
    const Salida m = mapa(nuestro, carpeta);
    const Salida g = correr(git, carpeta);
    EXPECT_EQ(m.estado, 1) << m.err;
    EXPECT_EQ(m.out, "3\n" + g.out);
    EXPECT_EQ(m.err.find("warning: ") != std::string::npos, t.avisa) << m.err;
    EXPECT_NE(g.out.find("\n" + std::string(t.tamano, '=') + "\n"), std::string::npos);
  }
  struct Rechazo {
    std::vector<std::string> argumentos;
    std::string error;
  };
  std::vector<Rechazo> rechazos = {
      {{"-L", "a", "-L", "b", "-L", "c", "-L", "d"}, "-L: is given more than three times: ours, base and theirs"},
      {{"--marker-size", "0"}, "--marker-size 0: not a whole number, 1 or more"},
      {{"-L", "dos\nlineas"}, "-L dos\\x0Alineas: a label is one line: no line end or NUL byte in it"},
      {{"-L", std::string(1020, 'x')}, "-L " + std::string(57, 'x') + "...: a label and its marker must fit in a line of 1023 bytes"},
      {{"-L", "a", "-L", std::string(1016, 'z')}, "-L " + std::string(57, 'z') + "...: a label and its marker must fit in a line of 1023 bytes"},
      {{"--marker-size", "5000", "-L", std::string(1016, 'x')}, "-L " + std::string(57, 'x') + "...: a label and its marker must fit in a line of 1023 bytes"},
      {{"--marker-size", "siete"}, "--marker-size siete: not a whole number, 1 or more"},
  };
  // One byte longer than the longest above, for each label, at both sizes.
  for (std::size_t i = 0; i < 3; ++i) {
    for (const char* pedido : {"7", "5000"}) {
      std::vector<std::string> argumentos = {"--marker-size", pedido};
      for (std::size_t k = 0; k < 3; ++k) argumentos.insert(argumentos.end(), {"-L", k == i ? std::string(1016, 'z') : "e"});
      rechazos.push_back({argumentos, "-L " + std::string(57, 'z') + "...: a label and its marker must fit in a line of 1023 bytes"});
    }
  }
  for (const auto& r : rechazos) {
    std::vector<std::string> argumentos = {"merge"};
    argumentos.insert(argumentos.end(), r.argumentos.begin(), r.argumentos.end());
    argumentos.insert(argumentos.end(), {"base.txt", "ours.txt", "theirs.txt"});
    const Salida mal = mapa(argumentos, carpeta);
    EXPECT_EQ(mal.estado, 2);
    EXPECT_EQ(mal.err, "quindrel-map: " + r.error + "\n");
  }
  EXPECT_EQ(leer(en("ours.txt")), mapaDe({"111111", "999999", "333333"}));
}

TEST_F(MergeGit, DisjointAndEqualEditsMergeCleanlyToBothEdits) {
  const std::vector<std::string> base = filasNumeradas(12);
  const auto con = [&](auto cambiar) {
    std::vector<std::string> f = base;
    cambiar(f);
    return f;
  };
  const auto tras3 = [](std::vector<std::string>& f) { f.insert(f.begin() + 3, {"000000", "111111"}); };
  const auto alFinal = [](std::vector<std::string>& f) { f.push_back("222222"); };
  const auto quitar2 = [](std::vector<std::string>& f) { f.erase(f.begin() + 1); };
  const auto cambiar9 = [](std::vector<std::string>& f) { f[8] = "333333"; };
  const auto una = [](std::vector<std::string>& f) { f.insert(f.begin() + 2, "444444"); };
  const auto otra = [](std::vector<std::string>& f) { f.insert(f.begin() + 8, "555555"); };
  const struct {
    const char* que;
    std::vector<std::string> nuestra, suya, ambas;
  } casos[] = {
      {"rows added after row 3, rows appended", con(tras3), con(alFinal), con([&](auto& f) { alFinal(f), tras3(f); })},
      {"a row deleted, a later one changed", con(quitar2), con(cambiar9), con([&](auto& f) { cambiar9(f), quitar2(f); })},
      {"the same change on both sides", con(cambiar9), con(cambiar9), con(cambiar9)},
      {"one row added on each side", con(una), con(otra), con([&](auto& f) { otra(f), una(f); })},
  };
  int repo = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    const std::string r = repositorio("r" + std::to_string(repo++), mapaDe(base), true);
    EXPECT_EQ(fusionar(r, "niveles/n.txt", mapaDe(caso.nuestra), mapaDe(caso.suya)), 0);
    EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(caso.ambas));
    EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
    EXPECT_EQ(git({"status", "--porcelain"}, r).out, "");
  }
  // Without the driver git merges one row added on each side cleanly, and
  // wrongly: both sides wrote the same new count, taken once.
  const std::string r = repositorio("sin", mapaDe(base), false);
  EXPECT_EQ(fusionar(r, "niveles/n.txt", mapaDe(con(una)), mapaDe(con(otra))), 0);
  const Salida revision = mapa({"check", "niveles/n.txt"}, r);
  EXPECT_EQ(revision.estado, 1);
  EXPECT_NE(revision.out.find("the count line says 13 rows; the editor reads 14"), std::string::npos) << revision.out;
}

TEST_F(MergeGit, ChangesToTheSameRowsConflictAndRecountSettlesThem) {
  const std::vector<std::string> base = filasNumeradas(8);
  std::vector<std::string> nuestra = base, suya = base;
  nuestra[4] = "000000";
  suya[4] = "999999";
  suya.push_back("111111");
  const std::string r = repositorio("r", mapaDe(base), true);
  EXPECT_NE(fusionar(r, "niveles/n.txt", mapaDe(nuestra), mapaDe(suya)), 0);
  EXPECT_EQ(git({"ls-files", "-u"}, r).out.empty(), false);
  const std::string dejado = leer(r + "/niveles/n.txt");
  EXPECT_EQ(dejado, "9\n" + sinCuenta(mapaDe({base[0], base[1], base[2], base[3], "<<<<<<< ours", "000000", "=======",
                                               "999999", ">>>>>>> theirs", base[5], base[6], base[7], "111111"})));
  const Salida revision = mapa({"check", "niveles/n.txt"}, r);
  EXPECT_EQ(revision.estado, 1);
  EXPECT_NE(revision.out.find("niveles/n.txt:6: error: an unresolved merge conflict marker"), std::string::npos);
  // Settled by hand in a text editor, both rows kept; the count is then wrong.
  std::string resuelto = dejado;
  for (const char* marca : {"<<<<<<< ours\n", "=======\n", ">>>>>>> theirs\n"}) {
    resuelto.erase(resuelto.find(marca), std::string(marca).size());
  }
  escribir(r + "/niveles/n.txt", resuelto);
  EXPECT_NE(mapa({"check", "niveles/n.txt"}, r).out.find("quindrel-map recount"), std::string::npos);
  ASSERT_EQ(mapa({"recount", "niveles/n.txt"}, r).estado, 0);
  EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
  EXPECT_EQ(git({"add", "niveles/n.txt"}, r).estado, 0);
  EXPECT_EQ(git({"commit", "-q", "--no-edit"}, r).estado, 0);
}

TEST_F(MergeGit, ProseUnderTheAttributeMergesAsGitsOwnMerge) {
  const std::string base = "uno\ndos\ntres\ncuatro\ncinco\nseis\n";
  const std::string nuestra = "uno\nDOS\ntres\ncuatro\ncinco\nseis\n";
  const std::string suya = "uno\ndos\ntres\ncuatro\ncinco\nSEIS\n";
  const std::string conflicto = "uno\ndos\ntres\ncuatro\nCINCO\nseis\n";
  const std::string r = repositorio("con", base, true);
  const std::string s = repositorio("sin", base, false);
  EXPECT_EQ(fusionar(r, "niveles/n.txt", nuestra, suya), 0);
  EXPECT_EQ(fusionar(s, "niveles/n.txt", nuestra, suya), 0);
  EXPECT_EQ(leer(r + "/niveles/n.txt"), leer(s + "/niveles/n.txt"));
  const std::string r2 = repositorio("con2", base, true);
  const std::string s2 = repositorio("sin2", base, false);
  EXPECT_NE(fusionar(r2, "niveles/n.txt", conflicto, suya + "x\n"), 0);
  EXPECT_NE(fusionar(s2, "niveles/n.txt", conflicto, suya + "x\n"), 0);
  // git names the sides HEAD and the branch; a driver is told no names.
  std::string propio = leer(s2 + "/niveles/n.txt");
  propio.replace(propio.find("<<<<<<< HEAD"), 12, "<<<<<<< ours");
  propio.replace(propio.find(">>>>>>> suya"), 12, ">>>>>>> theirs");
  EXPECT_EQ(leer(r2 + "/niveles/n.txt"), propio);
  // One line each, changed on both sides: a conflict, every line kept.
  const std::string r3 = repositorio("con3", "uno\n", true);
  const std::string s3 = repositorio("sin3", "uno\n", false);
  EXPECT_NE(fusionar(r3, "niveles/n.txt", "dos\n", "tres\n"), 0);
  EXPECT_NE(fusionar(s3, "niveles/n.txt", "dos\n", "tres\n"), 0);
  EXPECT_EQ(leer(r3 + "/niveles/n.txt"), "<<<<<<< ours\ndos\n=======\ntres\n>>>>>>> theirs\n");
}

// The README's lines for git's -X theirs and -X ours, run as it gives them
// in a repository whose two branches change the same row: the merge, and
// the rebase, take the side asked for, with the right count, where the
// driver alone would stop on the conflict.
TEST_F(MergeGit, TheReadmesLinesForXOursAndXTheirsSettleAsGitWould) {
  std::vector<std::string> lineas;
  std::istringstream readme(leer(QUINDREL_README));
  for (std::string l; std::getline(readme, l);)
    if (l.rfind("    git -c merge.quindrel.driver=", 0) == 0) lineas.push_back(l.substr(4));
  ASSERT_EQ(lineas.size(), 3u);
  const std::vector<std::string> base = filasNumeradas(8);
  std::vector<std::string> nuestra = base, suya = base;
  nuestra[4] = "000000";
  suya[4] = "999999";
  suya.push_back("111111");
  for (const std::string& linea : lineas) {
    SCOPED_TRACE(linea);
    const bool rebase = linea.find(" rebase ") != std::string::npos;
    const bool suyas = linea.find("-X theirs") != std::string::npos;
    const std::string r = repositorio(std::to_string(&linea - &lineas[0]), mapaDe(base), true);
    EXPECT_EQ(git({"checkout", "-q", "-b", "suya"}, r).estado, 0);
    escribir(r + "/niveles/n.txt", mapaDe(suya));
    EXPECT_EQ(git({"commit", "-q", "-am", "suya"}, r).estado, 0);
    EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
    escribir(r + "/niveles/n.txt", mapaDe(nuestra));
    EXPECT_EQ(git({"commit", "-q", "-am", "nuestra"}, r).estado, 0);
    // A rebase of main replays main's commit onto the branch: there
    // "theirs" is main's.
    std::string orden = linea;
    orden.replace(orden.find("BRANCH"), 6, "suya");
    const Salida s = correr({"sh", "-c", orden + " -q" + (rebase ? "" : " --no-edit")}, r);
    EXPECT_EQ(s.estado, 0) << s.out << s.err;
    std::vector<std::string> esperadas = suya;
    esperadas[4] = (suyas == !rebase) ? suya[4] : nuestra[4];
    EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(esperadas));
    EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
  }
  // Without the choice, the same merge stops on the conflict.
  const std::string r = repositorio("sin", mapaDe(base), true);
  EXPECT_NE(fusionar(r, "niveles/n.txt", mapaDe(nuestra), mapaDe(suya)), 0);
}

// Octopus merges and -s resolve run no driver, as the README says: rows
// added away from line 1 merge clean with a wrong count, which check tells;
// a row added next to it conflicts there. One branch at a time, git's
// default strategy runs the driver and counts right.
TEST_F(MergeGit, OctopusAndResolveMergesRunNoDriverAsTheReadmeSays) {
  const std::vector<std::string> base = filasNumeradas(8);
  const auto conFila = [&](std::size_t donde, const std::string& fila) {
    std::vector<std::string> f = base;
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(donde), fila);
    return f;
  };
  const struct {
    const char* que;
    std::size_t donde;  // where branch a adds its row; b adds one after row 6
    bool conflicto;
  } lados[] = {{"away from line 1", 3, false}, {"next to line 1", 0, true}};
  for (const auto& lado : lados) {
    for (const std::string estrategia : {"octopus", "resolve"}) {
      SCOPED_TRACE(std::string(lado.que) + ", " + estrategia);
      const std::string r = repositorio(estrategia + std::to_string(lado.donde), mapaDe(base), true);
      for (const auto& [rama, filas] : {std::pair{std::string("a"), conFila(lado.donde, "000000")},
                                        std::pair{std::string("b"), conFila(6, "999999")}}) {
        EXPECT_EQ(git({"checkout", "-q", "-b", rama, "main"}, r).estado, 0);
        escribir(r + "/niveles/n.txt", mapaDe(filas));
        EXPECT_EQ(git({"commit", "-q", "-am", rama}, r).estado, 0);
      }
      EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
      if (estrategia == "resolve") {
        EXPECT_EQ(git({"merge", "-q", "a"}, r).estado, 0);
      }
      const Salida s = estrategia == "octopus" ? git({"merge", "-q", "--no-edit", "a", "b"}, r)
                                               : git({"merge", "-q", "--no-edit", "-s", "resolve", "b"}, r);
      EXPECT_EQ(s.estado != 0, lado.conflicto) << s.out << s.err;
      if (lado.conflicto) continue;
      const Salida revision = mapa({"check", "niveles/n.txt"}, r);
      EXPECT_NE(revision.out.find("the count line says 9 rows; the editor reads 10"), std::string::npos) << revision.out;
    }
  }
  const std::string r = repositorio("ort", mapaDe(base), true);
  EXPECT_EQ(fusionar(r, "niveles/n.txt", mapaDe(conFila(0, "000000")), mapaDe(conFila(6, "999999"))), 0);
  EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
}

// git reads the attributes at a file's new path: a map moved out of the
// folders the attribute names merges as text (both sides' count lines say
// 9, the rows are 10), and with its new folder named too, by the driver.
TEST_F(MergeGit, AMapMovedOutOfTheNamedFoldersMergesAsTextUntilItsFolderIsNamed) {
  const std::vector<std::string> base = filasNumeradas(8);
  for (const bool nombrada : {false, true}) {
    SCOPED_TRACE(nombrada ? "its new folder named" : "moved out");
    const std::string r = repositorio(nombrada ? "nombrada" : "fuera", mapaDe(base), true);
    if (nombrada) {
      escribir(r + "/.gitattributes", leer(r + "/.gitattributes") + "otros/**/*.txt merge=quindrel diff=quindrel\n");
      EXPECT_EQ(git({"commit", "-q", "-am", "otros"}, r).estado, 0);
    }
    EXPECT_EQ(git({"checkout", "-q", "-b", "suya"}, r).estado, 0);
    std::vector<std::string> suya = base;
    suya.insert(suya.begin() + 6, "999999");
    escribir(r + "/niveles/n.txt", mapaDe(suya));
    EXPECT_EQ(git({"commit", "-q", "-am", "suya"}, r).estado, 0);
    EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
    fs::create_directories(r + "/otros");
    EXPECT_EQ(git({"mv", "niveles/n.txt", "otros/n.txt"}, r).estado, 0);
    std::vector<std::string> nuestra = base;
    nuestra.insert(nuestra.begin() + 2, "000000");
    escribir(r + "/otros/n.txt", mapaDe(nuestra));
    EXPECT_EQ(git({"commit", "-q", "-am", "movido"}, r).estado, 0);
    EXPECT_EQ(git({"merge", "-q", "--no-edit", "suya"}, r).estado, 0);
    const std::string hecho = leer(r + "/otros/n.txt");
    EXPECT_EQ(hecho.substr(0, hecho.find('\n')), nombrada ? "10" : "9");
    EXPECT_EQ(mapa({"check", "otros/n.txt"}, r).estado, nombrada ? 0 : 1);
  }
}

// The repository's merge.conflictStyle draws a map's conflict as git
// merge-file draws the rows with that style, for a path with blanks too;
// unset, as plain merge.
TEST_F(MergeGit, TheRepositorysConflictStyleDrawsTheMapsConflicts) {
  const std::vector<std::string> base = filasNumeradas(8);
  std::vector<std::string> nuestra = base, suya = base;
  nuestra[3] = nuestra[4] = nuestra[5] = "000000";
  suya[3] = "000000", suya[4] = "999999", suya[5] = "000000";
  escribirLados(carpeta, base, nuestra, suya);
  for (const std::string estilo : {"diff3", "zdiff3", "merge", ""}) {
    SCOPED_TRACE(estilo.empty() ? "unset" : estilo);
    const std::string r = repositorio("r" + estilo, mapaDe(base), true);
    if (!estilo.empty()) {
      EXPECT_EQ(git({"config", "merge.conflictStyle", estilo}, r).estado, 0);
    }
    EXPECT_EQ(git({"mv", "niveles/n.txt", "niveles/mi nivel.txt"}, r).estado, 0);
    EXPECT_EQ(git({"commit", "-q", "-m", "nombre"}, r).estado, 0);
    EXPECT_NE(fusionar(r, "niveles/mi nivel.txt", mapaDe(nuestra), mapaDe(suya)), 0);
    std::vector<std::string> git = {"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs"};
    if (estilo == "diff3" || estilo == "zdiff3") git.push_back("--" + estilo);
    git.insert(git.end(), {"ours.filas", "base.filas", "theirs.filas"});
    const Salida esperada = correr(git, carpeta);
    EXPECT_NE(esperada.out.find(estilo.empty() || estilo == "merge" ? "=======" : "||||||| base"), std::string::npos);
    EXPECT_EQ(sinCuenta(leer(r + "/niveles/mi nivel.txt")), esperada.out);
  }
}

TEST_F(MergeGit, ACrissCrossHistoryMergesCleanlyWhereTheSidesKeepApart) {
  // Both sides change row 6 differently, each merge of the two settles it
  // the same way; later, ours adds a row at the top and theirs drops the
  // last. The two merge bases conflict, so git first merges them into a
  // base that holds markers.
  const std::vector<std::string> base = filasNumeradas(14);
  const std::string r = repositorio("r", mapaDe(base), true);
  std::vector<std::string> x = base, y = base, asentado = base;
  x[5] = "000000";
  y[5] = "999999";
  asentado[5] = "555555";
  const auto confirmar = [&](const std::vector<std::string>& filas, const char* mensaje) {
    escribir(r + "/niveles/n.txt", mapaDe(filas));
    EXPECT_EQ(git({"commit", "-q", "-am", mensaje}, r).estado, 0);
  };
  EXPECT_EQ(git({"checkout", "-q", "-b", "y"}, r).estado, 0);
  confirmar(y, "y");
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  confirmar(x, "x");
  for (const char* rama : {"main", "y"}) {
    EXPECT_EQ(git({"checkout", "-q", rama}, r).estado, 0);
    EXPECT_NE(git({"merge", "-q", "--no-edit", std::string(rama) == "main" ? "y~0" : "main~1"}, r).estado, 0);
    confirmar(asentado, "settled");
  }
  std::vector<std::string> nuestra = asentado, suya = asentado;
  nuestra.insert(nuestra.begin(), "111111");
  suya.pop_back();
  confirmar(suya, "theirs");
  EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
  confirmar(nuestra, "ours");
  const Salida fusion = git({"merge", "--no-edit", "y"}, r);
  EXPECT_EQ(fusion.estado, 0) << fusion.out << fusion.err;
  std::vector<std::string> ambas = nuestra;
  ambas.pop_back();
  EXPECT_EQ(leer(r + "/niveles/n.txt"), mapaDe(ambas));
  EXPECT_EQ(mapa({"check", "niveles/n.txt"}, r).estado, 0);
}

TEST_F(MergeGit, AnyConflictMarkerSizeGitPassesIsDrawn) {
  const std::vector<std::string> base = filasNumeradas(6);
  std::vector<std::string> nuestra = base, suya = base;
  nuestra[2] = "000000";
  suya[2] = "999999";
  for (const int tamano : {120, 3000}) {
    SCOPED_TRACE(tamano);
    const std::string r = repositorio("r" + std::to_string(tamano), mapaDe(base), true);
    escribir(r + "/.gitattributes", leer(r + "/.gitattributes") + "niveles/*.txt conflict-marker-size=" +
                                          std::to_string(tamano) + "\n");
    EXPECT_EQ(git({"commit", "-q", "-am", "markers"}, r).estado, 0);
    EXPECT_NE(fusionar(r, "niveles/n.txt", mapaDe(nuestra), mapaDe(suya)), 0);
    const std::size_t dibujado = std::min<std::size_t>(tamano, 1023 - 1 - std::string("theirs").size());
    EXPECT_EQ(leer(r + "/niveles/n.txt"),
              "6\n" + sinCuenta(mapaDe({base[0], base[1], std::string(dibujado, '<') + " ours", "000000",
                                        std::string(dibujado, '='), "999999", std::string(dibujado, '>') + " theirs",
                                        base[3], base[4], base[5]})));
  }
}

}  // namespace
