// The tile pictures as character maps: one letter per pixel, coloured by the
// legend below, turned into RGB bytes at compile time so that the pixels
// shipped are always exactly the pictures a reader sees here.
#ifndef QUINDREL_IMAGES_TILE_MAPS_H
#define QUINDREL_IMAGES_TILE_MAPS_H

#include "pixeles.h"

namespace mapas {

using Mapa = const char* const[altoBaldosa];

// 0xRRGGBB of each letter; -1 marks a letter the legend does not know.
constexpr long colorDeLetra(char letra) {
  switch (letra) {
    case '.': return 0xffffff;  // ground around the diamond
    case 'a': return 0xaaaa22;  // floor, main shade
    case 'b': return 0xbbbb33;  // floor, light shade
    case 'c': return 0x999911;  // floor, dark shade
    case 'd': return 0x888800;  // ball shadow, half of the grate
    case 'g': return 0x333333;  // other half of the grate, dark chequers
    case 'x': return 0xbbbbbb;  // light chequers
    case 'k': return 0x111111;  // bottom of the pit
    case 'm': return 0x444400;  // left wall and lower rim of the pit
    case 'n': return 0x555511;  // right wall of the pit
    case 'r': return 0x777733;  // cracks
    case 'p': return 0xff33bb;  // pink band
    case 'q': return 0xcc0088;  // its dark centre line
    case 'v': return 0xbb33bb;  // violet bar
    case 'B': return 0x0000cc;  // blue ball
    case 'C': return 0x3333ff;
    case 'D': return 0x0044cc;
    case 'E': return 0x2222ee;
    case 'F': return 0x3377ff;
    case 'G': return 0x00cc44;  // green ball
    case 'H': return 0x44cc00;
    case 'I': return 0x77ff33;
    case 'R': return 0xcc0000;  // red ball
    case 'S': return 0xff3333;
    case 'T': return 0xff3377;
    case 'Q': return 0xbb3333;
    case 'Y': return 0x000000;  // the unknown cell: black, no tile has it
    case 'M': return 0xff00ff;  // and magenta, nor this
    default: return -1;
  }
}

// A map with a short or long row, or an unknown letter, is not a constant
// expression, so a faulty map stops the build.
constexpr PixelesBaldosa pintar(Mapa& mapa) {
  PixelesBaldosa pixeles{};
  int i = 0;
  for (int fila = 0; fila < altoBaldosa; ++fila) {
    const char* letras = mapa[fila];
    for (int columna = 0; columna < anchoBaldosa; ++columna) {
      const long color = colorDeLetra(letras[columna]);
      if (color < 0) throw "letra sin color";
      pixeles[i++] = static_cast<unsigned char>(color >> 16);
      pixeles[i++] = static_cast<unsigned char>(color >> 8);
      pixeles[i++] = static_cast<unsigned char>(color);
    }
    if (letras[anchoBaldosa] != '\0') throw "fila de más de 32 letras";
  }
  return pixeles;
}

constexpr Mapa baldosa = {
    "..............bbcc..............",
    "............bbaaaacc............",
    "..........bbaaabbaaacc..........",
    "........bbaabcaaaabaaacc........",
    "......bbaaacccbaaacbbaaaca......",
    "....bbaaacaaaaaaccaaabcaabac....",
    "..bbaaaaabbaaaacbbbaaccaaacacc..",
    "bbbbaacaaaaaccaaaaacaaaaccbaaacc",
    "..bbaaaaacaabaaaaacbaaaaaaabca..",
    "....bbbaacbbaacccaaaaccaabac....",
    "......bbaaaacaaaaabaaaaaba......",
    "........bbaabbaaabacaabc........",
    "..........baaaaccaaaac..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

constexpr Mapa agujero = {
    "..............mmnn..............",
    "............mmmmnnnn............",
    "..........mmmmmmnnnnnn..........",
    "........mmmmmmmkknnnnnnn........",
    "......mmmmmmmkkkkkknnnnnnn......",
    "....mmmmmmmkkkkkkkkkknnnnnnn....",
    "..mmmmmmmkkkkkkkkkkkkkknnnnnnn..",
    "mmmmmmmkkkkkkkkkkkkkkkkkknnnnnnn",
    "..mmmkkkkkkkkkkkkkkkkkkkkkknnn..",
    "....mmkkkkkkkkkkkkkkkkkkkkmm....",
    "......mmkkkkkkkkkkkkkkkkmm......",
    "........mmkkkkkkkkkkkkmm........",
    "..........mmkkkkkkkkmm..........",
    "............mmkkkkmm............",
    "..............mmmm..............",
};

constexpr Mapa bolaazul = {
    "..............bbcc..............",
    "............BBDaaacc............",
    "..........dDCFEBbaaacc..........",
    "........bbdCCCEBaabaaacc........",
    "......bbaaadBBBaaacbbaaaca......",
    "....bbaaacaadaaaccaaabcaabac....",
    "..bbaaaaabbaaaacbbbaaccaaacacc..",
    "bbbbaacaaaaaccaaaaacaaaaccbaaacc",
    "..bbaaaaacadgdgdaacbaaaaaaabca..",
    "....bbbaacdgdgdgcaaaaccaabac....",
    "......bbaaadgdgaaabaaaaaba......",
    "........bbaabbaaabacaabc........",
    "..........baaaaccaaaac..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

constexpr Mapa meta = {
    "..............bbcc..............",
    "............bbaaaacc............",
    "..........xxaaabbaaacc..........",
    "........xxxxxxaaaabaaacc........",
    "......ggxxxxxxggaacbbaaaca......",
    "....ggggggxxggggggaaabcaabac....",
    "..bbggggggxxggggggxxaccaaacacc..",
    "bbbbaaggxxxxxxggxxxxxxaaccbaaacc",
    "..bbaaaaxxxxxxggxxxxxxggaaabca..",
    "....bbbaacxxggggggxxggggggac....",
    "......bbaaaaggggggxxgggggg......",
    "........bbaabbggxxxxxxgg........",
    "..........baaaacxxxxxx..........",
    "............bbaaaaxx............",
    "..............bbaa..............",
};

constexpr Mapa salto = {
    "..............bbcc..............",
    "............bbaaaacc............",
    "..........bbaaabbaaacc..........",
    "........ppbabcaaaabaaacc........",
    "......qqppppccbaaacbbaaaca......",
    "....ppppqqppppaaccaaabcaabac....",
    "..bbaappppqqppppbbbaaccaaacacc..",
    "bbbbaacappppqqppppacaaaaccbaaacc",
    "..bbaaaaacppppqqppppaaaaaaabca..",
    "....bbbaacbbppppqqppppcaabac....",
    "......bbaaaacappppqqppppba......",
    "........bbaabbaappppqqpp........",
    "..........baaaaccapppp..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

constexpr Mapa derecha = {
    "..............bbcc..............",
    "............bbaaaacc............",
    "..........bbaaabbaaacc..........",
    "........bbaabcaaaabaaacc........",
    "......bbaaacccbaaacbbaaaca......",
    "....bbaaacaaaaaaccaaabcaabac....",
    "..bbaaaaabbaaaacbbbaaccaaacacc..",
    "bbbbaacaaaaaccaaaaacaaaaccbaaacc",
    "..bbaaaaacaabaaaaacbaaaaaaabca..",
    "....bbbaacbbaacccaaaaccaabac....",
    "......vvvvvvvvvvvvvvvvvvvv......",
    "........vvvvvvvvvvvvvvvv........",
    "..........baaaaccaaaac..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

constexpr Mapa izquierda = {
    "..............bbcc..............",
    "............bbaaaacc............",
    "..........vvaaabbaaacc..........",
    "........bbvvbcaaaabaaacc........",
    "......bbaavvccbaaacbbaaaca......",
    "....bbaaacvvaaaaccaaabcaabac....",
    "..bbaaaaabvvaaacbbbaaccaaacacc..",
    "bbbbaacaaavvccaaaaacaaaaccbaaacc",
    "..bbaaaaacvvbaaaaacbaaaaaaabca..",
    "....bbbaacvvaacccaaaaccaabac....",
    "......bbaavvcaaaaabaaaaaba......",
    "........bbvvbbaaabacaabc........",
    "..........vvaaaccaaaac..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

constexpr Mapa roto = {
    "..............bbcc..............",
    "............brarracc............",
    "..........rbaarbrrrrrc..........",
    "........bbrrrcaraarraacc........",
    "......bbraacrrraarcbbaaara......",
    "....bbaaararrrracrraarrrrrac....",
    "..bbaaaaabraaaarrbbrrrcaarcacc..",
    "bbrrrarrraraccaarrrcraaacrraaacc",
    "..bbrraaarrrraarrrcbraaaarrbca..",
    "....bbbaarbbarrrcrrracrrrrrc....",
    "......bbaraacraarbrarrraba......",
    "........brrrrbaaabrcaabc........",
    "...........aaaaccbraac..........",
    "............bccccccc............",
    "..............bbcc..............",
};

constexpr Mapa bolaverde = {
    "..............bbcc..............",
    "............GGGaaacc............",
    "..........dGIHGGbaaacc..........",
    "........bbdGHIHGaabaaacc........",
    "......bbaaadGGGaaacbbaaaca......",
    "....bbaaacaadaaaccaaabcaabac....",
    "..bbaaaaabbaaaacbbbaaccaaacacc..",
    "bbbbaacaaaaaccaaaaacaaaaccbaaacc",
    "..bbaaaaacadgdgdaacbaaaaaaabca..",
    "....bbbaacdgdgdgcaaaaccaabac....",
    "......bbaaadgdgaaabaaaaaba......",
    "........bbaabbaaabacaabc........",
    "..........baaaaccaaaac..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

constexpr Mapa bolaroja = {
    "..............bbcc..............",
    "............QQTaaacc............",
    "..........dRTTSSbaaacc..........",
    "........bbdRRSSSaabaaacc........",
    "......bbaaadRRRaaacbbaaaca......",
    "....bbaaacaadaaaccaaabcaabac....",
    "..bbaaaaabbaaaacbbbaaccaaacacc..",
    "bbbbaacaaaaaccaaaaacaaaaccbaaacc",
    "..bbaaaaacadgdgdaacbaaaaaaabca..",
    "....bbbaacdgdgdgcaaaaccaabac....",
    "......bbaaadgdgaaabaaaaaba......",
    "........bbaabbaaabacaabc........",
    "..........baaaaccaaaac..........",
    "............bbaaaaca............",
    "..............bbaa..............",
};

// What the map command draws for a character that is no tile digit: a
// framed question mark, square-edged and in colours no tile uses, so that
// it is never taken for a tile.
constexpr Mapa desconocida = {
    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM",
    "MYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYM",
    "MYMMYYYYYYYYYYMMMMYYYYYYYYYYMMYM",
    "MYMMYYYYYYYYYMMYYMMYYYYYYYYYMMYM",
    "MYYYYYYYYYYYYMMYYMMYYYYYYYYYYYYM",
    "MYYYYYYYYYYYYYYYYMMYYYYYYYYYYYYM",
    "MYYYYYYYYYYYYYYYMMYYYYYYYYYYYYYM",
    "MYYYYYYYYYYYYYYMMYYYYYYYYYYYYYYM",
    "MYYYYYYYYYYYYYYMMYYYYYYYYYYYYYYM",
    "MYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYM",
    "MYYYYYYYYYYYYYYMMYYYYYYYYYYYYYYM",
    "MYMMYYYYYYYYYYYMMYYYYYYYYYYYMMYM",
    "MYMMYYYYYYYYYYYYYYYYYYYYYYYYMMYM",
    "MYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYM",
    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM",
};

}  // namespace mapas

#endif
