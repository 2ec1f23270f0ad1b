// The shells' completions, run by the shells themselves: bash's function on
// COMP_WORDS, fish's `complete -C`, zsh loading its function. What they
// offer comes from the command, in the user's language.
#include "orden.h"

namespace {

const std::string guiones = QUINDREL_COMPLETIONS;

class Completar : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    escribir(en("nivel.txt"), mapaDe({"111111"}));
    escribir(en("nota.md"), "#\n");
    ASSERT_EQ(mapa({"export", "nivel.txt", "-o", "una.tmx"}, carpeta).estado, 0);
    std::string tmx = leer(en("una.tmx"));
    const std::size_t capa = tmx.find(" <layer"), fin = tmx.find("</layer>") + 9;
    std::string otra = tmx.substr(capa, fin - capa);
    otra.replace(otra.find("name=\"circuito\""), 15, "name=\"muro\"");
    escribir(en("dos.tmx"), tmx.substr(0, fin) + "<group name=\"g\">" + otra + "</group>\n" + tmx.substr(fin));
  }
  // The command found on PATH, as a user's shell finds it.
  Idioma conRuta(Idioma idioma = {}) const {
    const std::string programa = QUINDREL_MAPA;
    idioma.push_back("PATH=" + programa.substr(0, programa.rfind('/')) + ":/usr/bin:/bin");
    return idioma;
  }
  // What bash's completion function offers for `linea`, the cursor at its end.
  std::vector<std::string> bash(const std::string& linea, const Idioma& idioma = {}) {
    const std::string guion =
        "source /usr/share/bash-completion/bash_completion; source '" + guiones + "/quindrel-map.bash'; "
        "read -ra COMP_WORDS <<< \"$1\"; [[ $1 == *' ' ]] && COMP_WORDS+=(''); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quindrel_map; (( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"; true";
    const Salida s = correr({"bash", "-c", guion, "bash", linea}, carpeta, conRuta(idioma));
    EXPECT_EQ(s.estado, 0) << s.err;
    std::vector<std::string> ofrecidas = lineasDe(s.out);
    std::sort(ofrecidas.begin(), ofrecidas.end());
    return ofrecidas;
  }
};

using Lista = std::vector<std::string>;

TEST_F(Completar, BashOffersSubcommandsOptionsValuesLayersAndFiles) {
  const struct {
    const char* linea;
    Lista ofrecidas;
  } casos[] = {
      {"quindrel-map ren", {"render"}},
      {"quindrel-map re", {"recount", "render", "replace", "review"}},
      {"quindrel-map --v", {"--version"}},
      {"quindrel-map check --f", {"--files-from", "--format"}},
      {"quindrel-map check --format ", {"codeclimate", "github", "gnu", "json", "sarif"}},
      {"quindrel-map check --format g", {"github", "gnu"}},
      {"quindrel-map export nivel.txt --format ", {"tmj", "tmx"}},
      {"quindrel-map import dos.tmx --layer ", {"circuito", "g/muro"}},
      {"quindrel-map import --layer ", {}},
      {"quindrel-map render -o ", {"dos.tmx", "nivel.txt", "nota.md", "quindrel-tiles.png", "una.tmx"}},
      {"quindrel-map render --rows ", {}},
      {"quindrel-map render --output-dir ", {"dos.tmx", "nivel.txt", "nota.md", "quindrel-tiles.png", "una.tmx"}},
      {"quindrel-map merge -L ", {}},
      {"quindrel-map render nivel.txt --sc", {"--scale"}},
      {"quindrel-map diff n", {"nivel.txt", "nota.md"}},
      {"quindrel-map merge -- --", {}},
  };
  for (const auto& caso : casos) EXPECT_EQ(bash(caso.linea), caso.ofrecidas) << caso.linea;
}

TEST_F(Completar, FishShowsEachCandidateWithItsDescriptionInTheUsersLanguage) {
  const auto fish = [&](const std::string& linea, const Idioma& idioma) {
    const Salida s = correr({"fish", "-c", "source '" + guiones + "/quindrel-map.fish'; complete -C \"$argv\"", linea},
                            carpeta, conRuta(idioma));
    EXPECT_EQ(s.estado, 0) << s.err;
    return s.out;
  };
  EXPECT_EQ(fish("quindrel-map ren", {}), "render\tDraw a circuit as a PNG picture.\n");
  EXPECT_EQ(fish("quindrel-map ren", porLanguage), "render\tDibuja un circuito como imagen PNG.\n");
  EXPECT_EQ(fish("quindrel-map check --s", porLanguage), "--strict\tTermina con estado 1 también si solo hay avisos\n");
  EXPECT_EQ(fish("quindrel-map import dos.tmx --layer g", {}), "g/muro\n");
  EXPECT_EQ(fish("quindrel-map rows niv", {}), "nivel.txt\n");
}

TEST_F(Completar, ZshLoadsItsFunction) {
  const Salida s = correr({"zsh", "-f", "-c", "fpath=('" + guiones + "' $fpath); autoload -U +X _quindrel-map"}, carpeta,
                          conRuta());
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.err, "");
}

// The command's own answer: nothing hidden shows, and a map that is no
// Tiled map gives no layers and no error.
TEST_F(Completar, TheHiddenAnswerIsNoSubcommandAndNeverFails) {
  EXPECT_EQ(mapa({"--help"}, carpeta).out.find("__complete"), std::string::npos);
  const Salida sinCapas = mapa({"__complete", "import", "nivel.txt", "--layer", ""}, carpeta);
  EXPECT_EQ(sinCapas.estado, 0);
  EXPECT_EQ(sinCapas.out, "palabras\n");
  EXPECT_EQ(sinCapas.err, "");
  EXPECT_EQ(mapa({"__complete"}, carpeta).estado, 0);
}

}  // namespace
